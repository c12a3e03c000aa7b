#pragma once
// NetworkLink: the board link to a board on another machine, over TCP.
//
// rfc2217://HOST:PORT speaks Telnet with the Com Port Control option (RFC
// 2217), as ser2net and other serial-to-network servers do: after connecting
// it negotiates BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION, sets 19200
// baud, 8 data bits, no parity, 1 stop bit and no flow control, and drives
// DTR and RTS with SET-CONTROL. socket://HOST:PORT is raw TCP: the bytes
// only, no line settings and no modem lines, so no reset line.
//
// Opening starts the connection and returns at once: the name is looked up,
// the connection made and Telnet negotiated on the event loop, so nothing
// waits on the thread that owns the link. The link counts as open (Active)
// from then on; until it is ready (Connecting), what is sent and every DTR
// or RTS change is kept, in order, and goes out once it is. When no
// connection is made within a time limit (3 s unless set), or the name is
// unknown, or the server refuses, the link closes and reports the loss once
// through the events, with the reason (OpenError says it too). Line-control
// commands are sent without waiting for their acknowledgement, which some
// servers never send (a DTR change on a device without modem lines).
//
// Events are raised on the thread that owns the link, from the event loop,
// never inside a handler of the link's own or inside a send: bytes that come
// meanwhile are announced once the handler has returned. A connection that
// breaks while open (the server stops, the network goes) closes the link and
// is reported once through BoardLinkEvents::linkLost, after the bytes
// that had arrived before it have been offered to the receive handler.
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "protocol/board_link.h"
#include "serial/network_address.h"
#include "serial/rfc2217_codec.h"

namespace burnwell {

class NetworkLink : public QObject, public BoardLink {
  Q_OBJECT

 public:
  static constexpr int kConnectLimitMs = 3000;
  // How long an open waits for the server's answer to COM-PORT-OPTION.
  static constexpr int kNegotiationLimitMs = 1000;

  explicit NetworkLink(NetworkAddress address, QObject* parent = nullptr);
  ~NetworkLink() override;
  NetworkLink(const NetworkLink&) = delete;
  NetworkLink& operator=(const NetworkLink&) = delete;

  // ---- BoardLink ------------------------------------------------------------
  void setEvents(BoardLinkEvents* events) override { m_events = events; }
  // The number is kept for Port(); the address does not depend on it.
  void SetPort(int port) override { m_port = port; }
  int Port() const override { return m_port; }
  // Opening starts connecting (and on an open link reconnects); closing
  // lowers DTR and RTS, drops what is queued both ways and disconnects, and
  // while connecting gives the attempt up.
  void SetActive(bool open) override;
  bool Active() const override { return m_active; }
  bool Connecting() const override { return m_active && m_stage != Stage::Ready; }
  void SendByte(uint8_t b) override { SendString(&b, 1); }
  void SendString(const uint8_t* data, size_t size) override;
  using BoardLink::SendString;
  int ReadByte(uint8_t& b) override;
  // DTR and RTS through SET-CONTROL; nothing on raw TCP or when the server
  // refused COM-PORT-OPTION.
  void SetModemLine(ModemLine line, bool on) override;
  // As on a local port, nothing: reads never stay pending, and what has
  // arrived is kept (a board that identified itself as the server opened
  // its device must still be heard by the reset that follows). The buffers
  // are dropped, with PURGE-DATA at the server, where a local port drops
  // its own: on closing.
  void AbortRx() override {}
  std::string DeviceName(int) const override { return m_address.text(); }
  std::string MissingResetLine() const override;

  // ---- The link's own ---------------------------------------------------------
  // Whether SET-CONTROL reaches the server, i.e. the board's reset line can be driven.
  bool HasResetLine() const;
  // Why the last open failed.
  const std::string& OpenError() const { return m_openError; }
  int RxWaiting() const { return static_cast<int>(m_rx.size()); }

 private:
  enum class Stage { LookingUp, Connecting, Negotiating, Ready };
  // Something asked of the link before it was ready, replayed in order.
  struct Held {
    bool isLine = false;
    ModemLine line = ModemLine::DTR;
    bool on = false;
    std::vector<uint8_t> data;
  };

  void Open();
  void ConnectNext();
  void OnConnected();
  void OnSocketError();
  void BecomeReady();
  void FailOpen(const std::string& reason);
  void Close(bool graceful);
  void Pull();  // socket bytes through the codec into the receive queue
  void WriteRaw(const rfc2217::Bytes& bytes);
  void WriteData(const uint8_t* data, size_t size);
  void WriteLine(ModemLine line, bool on);
  void OnReadyRead();
  void OnBroken();
  void Announce();
  void PostAnnounce();
  void Lose(const std::string& reason);

  NetworkAddress m_address;
  QTcpSocket m_socket;
  rfc2217::ClientCodec m_codec;
  BoardLinkEvents* m_events = nullptr;
  std::deque<uint8_t> m_rx;
  std::string m_openError;
  int m_port = 1;
  bool m_active = false;
  Stage m_stage = Stage::Ready;
  QTimer m_deadline;          // the time limit of looking up and connecting
  QTimer m_negotiation;       // the wait for the answer to COM-PORT-OPTION
  int m_lookupId = -1;        // the running name lookup, -1 for none
  std::vector<QHostAddress> m_addresses;  // still to try
  std::vector<Held> m_held;   // sent or set before the link was ready
  int m_depth = 0;               // inside a receive handler or a send
  bool m_announcePending = false;  // bytes came meanwhile: announce them afterwards
  bool m_announcePosted = false;
  bool m_lost = false;           // the connection broke: reported once per open
};

}  // namespace burnwell
