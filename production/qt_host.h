#pragma once
// Running the controller without a window: Serial1 (TSerial with its port
// map), the Qt clock and the Qt event loop behind plain C++, so that
// burnwell-cli and the benchmarks need no Qt header of their own.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "virtualboard/virtual_board.h"

namespace burnwell {

class Controller;
struct ChipDefinition;

// The chip the controller has selected, as a demonstration's user would put it
// into the virtual board's socket (VirtualBoardConnection::SocketChip); nothing while
// no chip is selected.
std::optional<vboard::SocketChip> SelectedChipInSocket(const Controller& c);
// A factory-fresh chip of the kind `chip` describes.
vboard::SocketChip ChipInSocket(const ChipDefinition& chip);

class QtHost {
 public:
  // Makes the program's Qt application unless one exists already.
  QtHost(int& argc, char** argv);
  ~QtHost();
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  BoardLink& Link();  // Serial1: 19200 8N1, ports mapped from BURNWELL_PORT<n>
  Clock& Clk();       // the Qt clock: timers on the event loop
  // The controller whose selected chip the virtual socket holds (nullptr: none;
  // presenters/controller_hosts.cpp).
  void Attach(Controller* controller);
  // What the virtual socket holds from now on (unset: nothing).
  void SetSocketChip(std::function<std::optional<vboard::SocketChip>()> chip);
  // Port `port` stands for `target` (a device path or virtual[:MODEL]).
  void SetPortOverride(int port, const std::string& target);
  // The details of a port that failed to open: the port doctor's view of it
  // and the system's reason.
  std::string OpenFailureDetails(int port) const;
  // The virtual board's socket holds the chip the attached controller has
  // selected, or what SetSocketChip says.
  void HoldSelectedChipInVirtualSocket();
  // Runs the event loop until `done` holds; false when `ms` passed first.
  bool RunUntil(const std::function<bool()>& done, long long ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace burnwell
