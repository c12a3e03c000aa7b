#pragma once
// TSerial: the serial port component, the program's link to its board. It
// owns one port, chosen by number through the port map; what the number
// stands for is opened by the port connector it is given (a real serial
// device, the in-process virtual board, a board on another machine:
// serial/port_connection.h). It opens and closes the port with the line
// settings it was made with, writes bytes, reads single bytes at once, drives
// DTR and RTS, and raises its events on the user-interface thread (the thread
// that owns it), never one inside another and never inside one of its own
// sends: bytes that arrive while a handler or a send is running are announced
// again, queued, once it has returned.
//
// Nothing here waits: a send queues its bytes and returns, and the port
// writes them from the event loop. A port that fails while open (a pulled USB
// adapter, the other side of a pseudo-terminal gone, a write the device
// refused, a board on another machine that went away or was never reached)
// is closed at once and reported once, through BoardLinkEvents::linkLost,
// after the current event has finished. Calls on a closed port do nothing.
#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/board_link.h"
#include "serial/port_connection.h"
#include "serial/port_map.h"

namespace burnwell {

class TSerial : public QObject, public BoardLink {
  Q_OBJECT

 public:
  // `connector` opens what the port numbers stand for; the component owns
  // it. Every open sets the line to `line`.
  TSerial(PortMap map, std::unique_ptr<PortConnector> connector, LineSettings line = {}, QObject* parent = nullptr);
  ~TSerial() override;
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  // ---- BoardLink --------------------------------------------------------------
  void setEvents(BoardLinkEvents* events) override { m_events = events; }
  void SetPort(int port) override;
  int Port() const override { return m_port; }
  void SetActive(bool open) override;
  bool Active() const override { return m_link != nullptr; }
  bool Connecting() const override { return m_link && m_link->Connecting(); }
  void SendByte(uint8_t b) override;
  void SendString(const uint8_t* data, size_t size) override;
  using BoardLink::SendString;
  int ReadByte(uint8_t& b) override;
  void SetModemLine(ModemLine line, bool on) override;
  void AbortRx() override {}  // reads never stay pending; the receive queue is kept
  std::string DeviceName(int port) const override;
  std::string MissingResetLine() const override;

  // ---- The port map and why an open failed ---------------------------------------
  PortMap& Map() { return m_map; }
  // Why the last open failed ("/dev/ttyUSB0: Permission denied"), the
  // system's reason that goes with the port doctor's details; empty when it
  // succeeded or the reason is the program's own.
  const std::string& OpenErrorText() const { return m_openError; }

 private:
  class Relay;
  void Close();
  void Open();
  void BytesArrived();
  void Announce();
  void Leave();  // end of a guarded section: hand over a deferred announcement
  void DeviceBroken(const std::string& reason);
  void LoseLink(const std::string& reason);

  PortMap m_map;
  std::unique_ptr<PortConnector> m_connector;
  std::unique_ptr<Relay> m_relay;  // the open connection's events
  LineSettings m_line;
  PortConnection* m_link = nullptr;  // the open connection; null while the port is closed
  BoardLinkEvents* m_events = nullptr;
  std::string m_openError;

  int m_port = 1;
  int m_depth = 0;           // inside a handler or a send
  bool m_rxPending = false;  // bytes arrived while guarded: announce them afterwards
  int m_consumed = 0;        // bytes the running handler has read
  bool m_lossReported = false;
  bool m_lossPending = false;  // the port failed inside a send: closed once it returns
};

// Serial1 as the program uses it: 19200 baud, 8 data bits, no parity, one
// stop bit, no flow control.
std::unique_ptr<TSerial> MakeSerial1(PortMap map, std::unique_ptr<PortConnector> connector);

}  // namespace burnwell
