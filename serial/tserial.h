#pragma once
// TSerial: the serial port component. It owns one port, chosen by number
// through the port map; what the number stands for is opened by the port
// connector it is given (a real serial device, the in-process virtual board,
// a board on another machine: serial/port_connection.h). It opens and closes
// the port, sets the line parameters, writes bytes, reads single bytes at
// once, drives DTR and RTS, and raises its events on the user-interface thread
// (the thread that owns it), never one inside another and never inside one of
// its own sends: a receive notification that comes while a handler or a send
// is running is handed over again, queued, once it has returned.
//
// Errors are reported by NotifyErrors: neDialog shows a box through the
// message sink, neEvent sets ErrorCode and raises OnError, neNone does
// nothing. "Baudrate is not valid" always goes to the message sink.
// An open port that fails (a pulled USB adapter, the other side of a
// pseudo-terminal gone) is closed at once and reported once, through
// BoardLinkEvents::Serial1PortLost, after the current event has finished.
//
// Writes go to the driver at once (what it cannot take goes out from the
// event loop); a write never handles events while it waits. Of the events,
// OnRxData (or BoardLinkEvents::Serial1RxData), OnMessage (rxMessage framing),
// OnTxEmpty and OnError are raised; break, ring and modem-line changes are
// not, as Qt Serial Port does not announce them. CheckParity is kept but has
// no effect: Qt offers no switch for parity checking on receive.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/board_link.h"
#include "serial/port_connection.h"
#include "serial/port_map.h"

namespace burnwell {

enum class NotifyErrors { neDialog, neEvent, neNone };
enum class RxEventMode { rxNormal, rxMessage };

class TSerial : public QObject, public BoardLink {
  Q_OBJECT

 public:
  // The component's own error codes.
  static constexpr int kNotActive = -1;
  static constexpr int kStringTooLong = -2;
  static constexpr int kValidRates[15] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                          19200, 38400, 56000, 57600, 115200, 128000, 256000};

  // `connector` opens what the port numbers stand for; the component owns it.
  TSerial(PortMap map, std::unique_ptr<PortConnector> connector, QObject* parent = nullptr);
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
  void AbortRx() override;
  std::string DeviceName(int port) const override;
  std::string MissingResetLine() const override;

  // ---- Properties (setters of an open port reopen it with the new values) ----
  int Baudrate() const { return m_baud; }
  void SetBaudrate(int rate);
  Parity parity() const { return m_parity; }
  void SetParity(Parity p);
  DataBits dataBits() const { return m_dataBits; }
  void SetDataBits(DataBits d);
  StopBits stopBits() const { return m_stopBits; }
  void SetStopBits(StopBits s);
  uint16_t RxQueueSize() const { return m_rxQueue; }
  void SetRxQueueSize(uint16_t size);
  uint16_t TxQueueSize() const { return m_txQueue; }
  void SetTxQueueSize(uint16_t size);
  FlowMode flowMode() const { return m_flow; }
  void SetFlowMode(FlowMode f);
  bool CheckParity() const { return m_checkParity; }
  void SetCheckParity(bool on);
  unsigned Timeout() const { return m_timeout; }
  void SetTimeout(unsigned ms);
  NotifyErrors notifyErrors() const { return m_notify; }
  void SetNotifyErrors(NotifyErrors n) { m_notify = n; }
  RxEventMode rxEventMode() const { return m_rxMode; }
  void SetRxEventMode(RxEventMode m) { m_rxMode = m; }
  uint8_t MessageStartChar = 2;
  uint8_t MessageEndChar = 3;
  uint16_t MessageAppendCount = 0;
  bool WaitOnTxFull = true;
  bool WaitTxComplete = true;
  int RxWaiting() const;
  int TxWaiting() const;
  int ErrorCode() const { return m_errorCode; }
  // The text of the last error, for a message or a log.
  const std::string& ErrorText() const { return m_errorText; }
  // Why the last open failed ("/dev/ttyUSB0: Permission denied"); empty when it succeeded.
  const std::string& OpenErrorText() const { return m_openError; }

  // ---- Events (called with the component as the sender) ------------------------
  std::function<void(TSerial&)> OnRxData;  // when no BoardLinkEvents are set
  std::function<void(TSerial&, const std::string&)> OnMessage;
  std::function<void(TSerial&)> OnTxEmpty;
  std::function<void(TSerial&)> OnError;
  // Where boxes go ("Baudrate is not valid", neDialog errors): the window
  // shows an error box, the command line prints. Unset: standard error.
  std::function<void(const std::string&)> MessageSink;

  // ---- The port map ---------------------------------------------------------------
  PortMap& Map() { return m_map; }
  // Whether the open device has DTR and RTS (a pseudo-terminal has neither:
  // the lines are then left alone, without errors); closed, as it was last open.
  bool ModemLinesSupported() const { return m_link ? m_link->LinesSupported() : m_linesSupported; }

 private:
  class Relay;
  void Reopen() { SetActive(Active()); }
  void Close();
  void Open();
  LineSettings Settings() const;
  void HandleOSError(int code, const std::string& text);
  void ReportError(int code);
  void Box(const std::string& text);
  void OnReadyRead();
  void Dispatch();
  void Leave();  // end of a guarded section: hand over a deferred notification
  void AssembleMessages();
  void OnBroken(const std::string& reason);
  void LosePort(const std::string& reason);

  PortMap m_map;
  std::unique_ptr<PortConnector> m_connector;
  std::unique_ptr<Relay> m_relay;  // the open connection's events
  PortConnection* m_link = nullptr;  // the open connection; null while the port is closed
  BoardLinkEvents* m_events = nullptr;

  int m_port = 1;
  int m_baud = 9600;
  Parity m_parity = Parity::paNone;
  DataBits m_dataBits = DataBits::d7bit;
  StopBits m_stopBits = StopBits::st1bit;
  uint16_t m_rxQueue = 1024;
  uint16_t m_txQueue = 1024;
  FlowMode m_flow = FlowMode::fcNone;
  bool m_checkParity = true;
  unsigned m_timeout = 10000;
  NotifyErrors m_notify = NotifyErrors::neDialog;
  RxEventMode m_rxMode = RxEventMode::rxNormal;
  int m_errorCode = 0;
  std::string m_errorText;
  std::string m_openError;

  bool m_linesSupported = true;  // of the port last open
  int m_depth = 0;           // inside a handler or a send
  bool m_rxPending = false;  // a receive notification waits for the guard to end
  int m_consumed = 0;        // bytes the running handler has read
  bool m_lossReported = false;
  bool m_lossPending = false;  // the port failed inside a send: closed once it returns

  std::string m_message;  // rxMessage assembly
  int m_messageState = 0;
  int m_appendRemaining = 0;
};

// Serial1 as the controller uses it: 19200 baud, 8 data bits, no parity, one
// stop bit, no flow control, 1024-byte queues, errors as events, rxNormal.
std::unique_ptr<TSerial> MakeSerial1(PortMap map, std::unique_ptr<PortConnector> connector);


}  // namespace burnwell
