#pragma once
// TSerial: the serial port component. It owns one port, chosen by number
// through the port map: a real serial device (Qt Serial Port), the
// in-process virtual board, or a board on another machine (NetworkLink:
// RFC 2217 or raw TCP). It opens and closes the port, sets the line
// parameters, writes bytes, reads single bytes at once, drives DTR and RTS,
// and raises its events on the user-interface thread (the thread that owns
// it), never one inside another and never inside one of its own sends: a
// receive notification that comes while a handler or a send is running is
// handed over again, queued, once it has returned.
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
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "protocol/board_link.h"
#include "serial/network_link.h"
#include "serial/port_map.h"
#include "virtualboard/virtual_board.h"

namespace burnwell {

namespace vboard {
class VirtualBoard;
class VirtualBoardLink;
}  // namespace vboard

enum class Parity { paNone, PaOdd, paEven, paMark, paSpace };
enum class DataBits { d7bit, d8bit };
enum class StopBits { st1bit, st2bit };
enum class FlowMode { fcNone, fcRTS_CTS, fcDTR_DSR, fcXON_XOF };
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

  explicit TSerial(PortMap map = PortMap::FromEnvironment(), QObject* parent = nullptr);
  ~TSerial() override;
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  // ---- BoardLink --------------------------------------------------------------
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
  // For the virtual board: the chip the program has selected, so that the
  // simulated socket always holds the chip the user asks for.
  std::function<std::optional<vboard::SocketChip>()> VirtualSocketChip;

  // ---- The port map and the virtual board ---------------------------------------
  PortMap& Map() { return m_map; }
  // The virtual board behind the port while it maps to "virtual"; null otherwise.
  vboard::VirtualBoard* VirtualBoardInUse() { return m_board.get(); }
  // Pace the virtual board's answers at the line rate (real time).
  void SetVirtualPacing(bool on);
  // Whether the open device has DTR and RTS (a pseudo-terminal has neither:
  // the lines are then left alone, without errors).
  bool ModemLinesSupported() const { return m_linesSupported; }
  // The network link behind the port while it maps to a network address; null otherwise.
  NetworkLink* NetworkLinkInUse() { return m_network ? m_net.get() : nullptr; }

 private:
  class VirtualEvents;
  void Reopen() { SetActive(m_active); }
  void Close();
  void Open();
  bool OpenVirtual(int model, const std::string& stateFile);
  void SaveVirtualChip();
  bool OpenNetwork(const std::string& address);
  void ApplySettings();
  void SetLine(ModemLine line, bool on);
  void HandleOSError(int code, const std::string& text);
  void ReportError(int code);
  void Box(const std::string& text);
  void OnReadyRead();
  void Dispatch();
  void Leave();  // end of a guarded section: hand over a deferred notification
  void AssembleMessages();
  void OnSerialError(QSerialPort::SerialPortError error);
  void LosePort(const std::string& reason);
  void ScheduleVirtual();

  PortMap m_map;
  BoardLinkEvents* m_events = nullptr;
  QSerialPort m_serial;
  std::unique_ptr<vboard::VirtualBoard> m_board;
  std::string m_virtualState;  // the file the virtual chip is kept in, "" for none
  std::unique_ptr<vboard::VirtualBoardLink> m_vlink;
  std::unique_ptr<VirtualEvents> m_vevents;
  QTimer m_vtimer;
  QElapsedTimer m_epoch;
  bool m_virtual = false;  // the open port is the virtual board
  std::unique_ptr<NetworkLink> m_net;
  std::unique_ptr<VirtualEvents> m_netEvents;
  bool m_network = false;  // the open port is a network link
  bool m_virtualPacing = false;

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

  bool m_active = false;
  bool m_linesSupported = true;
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
std::unique_ptr<TSerial> MakeSerial1(PortMap map = PortMap::FromEnvironment());


}  // namespace burnwell
