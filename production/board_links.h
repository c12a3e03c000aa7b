#pragma once
// Links for several boards in one process: one Serial1-like port per board
// (a numbered port, a device path, a virtual board or a network address),
// each with its own virtual board when it maps to one. Needs the Qt
// application that QtHost makes.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/board_link.h"
#include "virtualboard/virtual_board.h"

namespace burnwell {

class Controller;
struct ChipDefinition;

class BoardLinks {
 public:
  // Virtual boards hold the chip `controller` has selected (nullptr: none;
  // presenters/controller_hosts.cpp).
  explicit BoardLinks(const Controller* controller);
  // Virtual boards hold what `socketChip` says at the time (unset: nothing).
  explicit BoardLinks(std::function<std::optional<vboard::SocketChip>()> socketChip);
  // Virtual boards hold a factory-fresh `chip` (which must outlive the links).
  explicit BoardLinks(const ChipDefinition& chip);
  ~BoardLinks();
  BoardLinks(const BoardLinks&) = delete;
  BoardLinks& operator=(const BoardLinks&) = delete;

  // A link for one --port entry: "1".."9", or a target given to port 1 of its
  // own port map. The link is opened on the returned port number.
  struct Made {
    BoardLink* link = nullptr;
    int port = 1;
  };
  Made Add(const std::string& entry);
  // The details of a port that failed to open.
  std::string OpenFailureDetails(size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace burnwell
