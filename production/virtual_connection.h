#pragma once
// The in-process virtual board as a port ("virtual:MODEL[:FILE]"): the board
// answers on the Qt event loop, its bytes handed over the way a USB serial
// adapter hands them over. The board lives on while the port is closed, so
// that its chip is the same when the port opens again; another model or
// another state file gives a new board. With a state file the chip is read
// from it when the board is made and written back whenever the port closes.
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serial/port_connection.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell {

class VirtualBoardConnection : public PortConnection, private BoardLinkEvents {
 public:
  VirtualBoardConnection();
  ~VirtualBoardConnection() override;
  VirtualBoardConnection(const VirtualBoardConnection&) = delete;
  VirtualBoardConnection& operator=(const VirtualBoardConnection&) = delete;

  bool Open(const PortTarget& target, int port, Events& events, OpenFailure& failure) override;
  void Start(const LineSettings& settings) override;
  void Close() override;
  void Drop() override;
  void SetLine(ModemLine line, bool on) override;
  void Send(const uint8_t* data, size_t size) override;
  int ReadByte(uint8_t& b) override;
  int RxWaiting() const override;
  bool LinesSupported() const override { return true; }

  // The chip the program has selected, so that the simulated socket always
  // holds the chip the user asks for.
  std::function<std::optional<vboard::SocketChip>()> SocketChip;
  // Pace the board's answers at the line rate (real time).
  void SetPacing(bool on);
  // The board behind the port since it last mapped to "virtual"; null before.
  vboard::VirtualBoard* Board() { return m_board.get(); }

 private:
  // BoardLinkEvents: the board link's events, handed on.
  void bytesArrived() override;
  void linkLost(const std::string& reason) override;
  void SaveChip();
  void Schedule();

  Events* m_events = nullptr;
  std::unique_ptr<vboard::VirtualBoard> m_board;
  std::string m_stateFile;  // the file the chip is kept in, "" for none
  std::unique_ptr<vboard::VirtualBoardLink> m_link;  // attached to m_board
  QTimer m_timer;
  QElapsedTimer m_epoch;
  bool m_open = false;
  bool m_pacing = false;
};

}  // namespace burnwell
