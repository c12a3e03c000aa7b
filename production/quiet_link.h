#pragma once
// A port that never opens: the link for a controller that has no board to
// talk to (file commands, benchmarks, offscreen pictures).
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/board_link.h"

namespace burnwell {

// Remembers its port number and stays closed: nothing is sent, nothing arrives.
class QuietLink : public BoardLink {
 public:
  void setEvents(BoardLinkEvents*) override {}
  void SetPort(int port) override { port_ = port; }
  int Port() const override { return port_; }
  void SetActive(bool) override {}
  bool Active() const override { return false; }
  void SendByte(uint8_t) override {}
  void SendString(const uint8_t*, size_t) override {}
  int ReadByte(uint8_t&) override { return 0; }
  void SetModemLine(ModemLine, bool) override {}
  void AbortRx() override {}
  std::string DeviceName(int) const override { return "none"; }

 private:
  int port_ = 1;
};

}  // namespace burnwell
