#pragma once
// The virtual board behind the controller's link interface, in-process and
// without threads: what the host writes reaches the board at once; what the
// board answers waits in the board's queue until a driver (a test rig's run
// loop, a Qt event loop) calls Deliver(), which moves the bytes that are due
// into the receive queue and raises the receive event. A receive event is
// never raised from inside another one, nor from inside a send, so the
// controller's handler is never re-entered.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/board_link.h"
#include "virtualboard/virtual_board.h"

namespace burnwell::vboard {

class VirtualBoardLink : public BoardLink {
 public:
  explicit VirtualBoardLink(VirtualBoard& board);
  ~VirtualBoardLink() override;
  VirtualBoardLink(const VirtualBoardLink&) = delete;
  VirtualBoardLink& operator=(const VirtualBoardLink&) = delete;

  // ---- BoardLink ------------------------------------------------------------
  void setEvents(BoardLinkEvents* events) override { m_events = events; }
  void SetPort(int port) override;
  int Port() const override { return m_port; }
  void SetActive(bool open) override;
  bool Active() const override { return m_active; }
  void SendByte(uint8_t b) override;
  void SendString(const uint8_t* data, size_t size) override;
  using BoardLink::SendString;
  int ReadByte(uint8_t& b) override;
  void SetModemLine(ModemLine line, bool on) override;
  void AbortRx() override {}  // nothing is ever pending: reads return at once
  std::string DeviceName(int port) const override;

  // ---- The driver's side ----------------------------------------------------
  // When the next receive event is due on the board's time base; kNever when
  // nothing is on its way. Bytes that cross the wire close together arrive in
  // one event, as a USB serial adapter hands them over: the first due byte
  // waits `latency` for its followers.
  Micros NextDeliveryTime() const;
  // Move the bytes due by now into the receive queue and raise one receive
  // event when any arrived. Does nothing inside a receive event or a send.
  // Returns whether an event was raised.
  bool Deliver();
  void SetRxLatency(Micros latency) { m_latency = latency; }
  // Called whenever the board queues bytes for the host.
  void SetWakeup(std::function<void()> wakeup) { m_wakeup = std::move(wakeup); }
  bool InHandler() const { return m_depth > 0; }

  // ---- Failures and state -----------------------------------------------------
  // Unplug the board: the port closes and the loss is reported once.
  void PullCable(const std::string& reason = "device removed");
  // Whether the port can be opened at all (a missing device).
  void SetOpenable(bool openable) { m_openable = openable; }
  // The last error of the link's own: -1 the port is not active, -2 the string
  // is longer than the transmit queue; 0 none.
  int LastError() const { return m_lastError; }
  void ClearError() { m_lastError = 0; }
  int RxWaiting() const { return static_cast<int>(m_rx.size()); }
  int TxWaiting() const { return 0; }
  void SetTxQueueSize(size_t size) { m_txQueue = size; }
  bool Dtr() const { return m_dtr; }
  bool Rts() const { return m_rts; }
  // "open 1", "DTR 0", "close", ... in order.
  const std::vector<std::string>& LineLog() const { return m_lineLog; }
  VirtualBoard& Board() { return m_board; }

 private:
  VirtualBoard& m_board;
  BoardLinkEvents* m_events = nullptr;
  std::function<void()> m_wakeup;
  std::deque<uint8_t> m_rx;
  int m_port = 1;
  bool m_active = false;
  bool m_openable = true;
  bool m_dtr = false;
  bool m_rts = false;
  int m_depth = 0;  // inside a receive event or a send
  int m_lastError = 0;
  size_t m_txQueue = 1024;
  Micros m_latency = 0;
  std::vector<std::string> m_lineLog;
};

}  // namespace burnwell::vboard
