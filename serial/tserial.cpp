#include "serial/tserial.h"


#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/file_io.h"
#include "serial/port_doctor.h"
#include "virtualboard/chip_state.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell {

namespace {

// USB serial adapters hand received bytes over in small packets; the virtual
// board's bytes that fall due within this time arrive in one notification.
constexpr vboard::Micros kVirtualLatency = 2'000;

bool ValidRate(int rate) {
  return std::find(std::begin(TSerial::kValidRates), std::end(TSerial::kValidRates), rate) !=
         std::end(TSerial::kValidRates);
}

}  // namespace

// The virtual link's receive event, handed to the component's dispatcher.
class TSerial::VirtualEvents : public BoardLinkEvents {
 public:
  explicit VirtualEvents(TSerial& owner) : m_owner(owner) {}
  void Serial1RxData() override { m_owner.OnReadyRead(); }
  void Serial1PortLost(const std::string& reason) override { m_owner.LosePort(reason); }

 private:
  TSerial& m_owner;
};

TSerial::TSerial(PortMap map, QObject* parent) : QObject(parent), m_map(std::move(map)), m_serial(this) {
  m_epoch.start();
  m_vtimer.setSingleShot(true);
  m_vtimer.setTimerType(Qt::PreciseTimer);
  connect(&m_vtimer, &QTimer::timeout, this, [this] {
    // Inside a receive handler (a message box's own event loop) nothing is
    // delivered; the delivery that runs the handler schedules the next one.
    if (!m_vlink || m_vlink->InHandler()) return;
    m_vlink->Deliver();
    ScheduleVirtual();
  });
  connect(&m_serial, &QSerialPort::readyRead, this, &TSerial::OnReadyRead);
  connect(&m_serial, &QSerialPort::errorOccurred, this, &TSerial::OnSerialError);
  connect(&m_serial, &QSerialPort::bytesWritten, this, [this](qint64) {
    if (OnTxEmpty && m_serial.bytesToWrite() == 0) OnTxEmpty(*this);
  });
}

TSerial::~TSerial() {
  m_events = nullptr;
  OnRxData = nullptr;
  OnError = nullptr;
  OnTxEmpty = nullptr;
  SetActive(false);
}

// ---- Properties ---------------------------------------------------------------------

void TSerial::SetPort(int port) {
  if (port == m_port) return;
  m_port = port;
  Reopen();
}

void TSerial::SetBaudrate(int rate) {
  if (!ValidRate(rate)) {
    Box("Baudrate is not valid");
    return;
  }
  if (rate == m_baud) return;
  m_baud = rate;
  Reopen();
}

void TSerial::SetParity(Parity p) {
  if (p == m_parity) return;
  m_parity = p;
  Reopen();
}

void TSerial::SetDataBits(DataBits d) {
  if (d == m_dataBits) return;
  m_dataBits = d;
  Reopen();
}

void TSerial::SetStopBits(StopBits s) {
  if (s == m_stopBits) return;
  m_stopBits = s;
  Reopen();
}

void TSerial::SetRxQueueSize(uint16_t size) {
  m_rxQueue = size;
  Reopen();
}

void TSerial::SetTxQueueSize(uint16_t size) {
  m_txQueue = size;
  Reopen();
}

void TSerial::SetFlowMode(FlowMode f) {
  if (f == m_flow) return;
  m_flow = f;
  Reopen();
}

void TSerial::SetCheckParity(bool on) {
  if (on == m_checkParity) return;
  m_checkParity = on;
  Reopen();
}

void TSerial::SetTimeout(unsigned ms) {
  if (ms == m_timeout) return;
  m_timeout = ms;
  Reopen();
}

void TSerial::SetVirtualPacing(bool on) {
  m_virtualPacing = on;
  if (m_board) m_board->SetPacing(on);
}

int TSerial::RxWaiting() const {
  if (!m_active) return 0;
  if (m_virtual) return m_vlink->RxWaiting();
  if (m_network) return m_net->RxWaiting();
  return static_cast<int>(m_serial.bytesAvailable());
}

int TSerial::TxWaiting() const {
  if (!m_active || m_virtual) return 0;
  if (m_network) return m_net->TxWaiting();
  return static_cast<int>(m_serial.bytesToWrite());
}

std::string TSerial::DeviceName(int port) const { return m_map.Resolve(port).text(); }

std::string TSerial::MissingResetLine() const {
  return m_active && m_network ? m_net->MissingResetLine() : std::string();
}

// ---- Open and close -------------------------------------------------------------------

void TSerial::SetActive(bool open) {
  if (m_active) Close();
  if (open) Open();
}

void TSerial::SaveVirtualChip() {
  if (!m_board || m_virtualState.empty()) return;
  std::string error;
  if (!WriteFileAtomically(m_virtualState, vboard::ChipStateText(m_board->Chip()), &error))
    std::fprintf(stderr, "the virtual chip could not be saved to %s: %s\n", m_virtualState.c_str(), error.c_str());
}

void TSerial::Close() {
  if (m_virtual) {
    SaveVirtualChip();
    m_vtimer.stop();
    m_vlink->SetActive(false);  // lowers DTR, then RTS
  } else if (m_network) {
    m_net->SetActive(false);  // purges, lowers DTR and RTS, disconnects
  } else {
    m_serial.clear(QSerialPort::AllDirections);  // abort what is still queued
    SetLine(ModemLine::DTR, false);
    SetLine(ModemLine::RTS, false);
    m_serial.close();
  }
  m_active = false;
  m_virtual = false;
  m_network = false;
  m_rxPending = false;
}

void TSerial::Open() {
  const PortTarget target = m_map.Resolve(m_port);
  m_message.clear();
  m_messageState = 0;
  m_openError.clear();
  switch (target.kind) {
    case PortTarget::None:
      m_openError = target.error;
      HandleOSError(QSerialPort::DeviceNotFoundError, target.error);
      return;
    case PortTarget::Virtual:
      if (!OpenVirtual(target.model, target.path)) return;
      break;
    case PortTarget::Device: {
      // A link (/dev/serial/by-id/...) is followed now, at every open: after
      // the adapter is plugged in again it may lead to another node, and the
      // device's lock is taken under the device's own name.
      std::string device = target.path;
      if (!device.empty() && device[0] == '/') {
        std::string dangling;
        const std::string resolved = ports::ResolveBelow("/", device, &dangling);
        if (!resolved.empty()) {
          device = resolved;
        } else if (!dangling.empty() && dangling != device) {
          m_openError = target.path + ": the link leads to " + dangling + ", which does not exist";
          HandleOSError(QSerialPort::DeviceNotFoundError, m_openError);
          return;
        }
      }
      m_serial.setPortName(QString::fromStdString(device));
      if (!m_serial.open(QIODevice::ReadWrite)) {
        m_openError = target.path + ": " + m_serial.errorString().toStdString();
        HandleOSError(m_serial.error(), m_openError);
        m_serial.clearError();
        return;
      }
      m_linesSupported = true;
      break;
    }
    case PortTarget::Network:
      // The link sets the line and raises DTR and RTS itself.
      if (!OpenNetwork(target.path)) return;
      m_active = true;
      m_lossReported = false;
      return;
  }
  m_active = true;
  m_lossReported = false;
  ApplySettings();
  SetLine(ModemLine::DTR, true);
  SetLine(ModemLine::RTS, true);
}

bool TSerial::OpenVirtual(int model, const std::string& stateFile) {
  if (!m_board || m_board->Model() != model || stateFile != m_virtualState) {
    m_vlink.reset();
    m_board = std::make_unique<vboard::VirtualBoard>(model);
    m_board->SetTimeSource([this] { return static_cast<vboard::Micros>(m_epoch.nsecsElapsed() / 1000); });
    m_board->SetTranscriptKept(false);
    m_board->SetPacing(m_virtualPacing);
    m_vlink = std::make_unique<vboard::VirtualBoardLink>(*m_board);
    m_vevents = std::make_unique<VirtualEvents>(*this);
    m_vlink->setEvents(m_vevents.get());
    m_vlink->SetRxLatency(kVirtualLatency);
    m_vlink->SetWakeup([this] { ScheduleVirtual(); });
  }
  if (!stateFile.empty() && stateFile != m_virtualState) {
    // The chip kept from an earlier run; none yet: a fresh one, saved from now on.
    // A file that does not read as a chip is reported and left alone.
    std::string text, error;
    if (FileExists(stateFile)) {
      vboard::SimChip chip;
      if (!ReadWholeFile(stateFile, text) || !vboard::ParseChipState(text, chip, error)) {
        m_vlink.reset();  // before the board it is attached to
        m_board.reset();
        m_openError = "the virtual chip's state file " + stateFile + " is unusable" + (error.empty() ? "" : ": " + error) +
                      "; it was left as it is";
        HandleOSError(QSerialPort::DeviceNotFoundError, m_openError);
        return false;
      }
      m_board->Chip() = chip;
    }
  }
  m_virtualState = stateFile;
  m_board->SetSocketIdentity([this]() -> std::optional<vboard::SocketChip> {
    return VirtualSocketChip ? VirtualSocketChip() : std::nullopt;
  });
  m_vlink->SetPort(m_port);
  m_vlink->SetActive(true);  // raises DTR and RTS on the board's side
  m_virtual = true;
  m_linesSupported = true;
  return true;
}

bool TSerial::OpenNetwork(const std::string& address) {
  std::string error;
  const auto parsed = ParseNetworkAddress(address, &error);
  if (!parsed) {
    HandleOSError(QSerialPort::DeviceNotFoundError, error);
    return false;
  }
  m_net = std::make_unique<NetworkLink>(*parsed);
  if (!m_netEvents) m_netEvents = std::make_unique<VirtualEvents>(*this);
  m_net->setEvents(m_netEvents.get());
  m_net->SetPort(m_port);
  m_net->SetActive(true);
  if (!m_net->Active()) {
    HandleOSError(QSerialPort::DeviceNotFoundError, m_net->OpenError());
    m_net.reset();
    return false;
  }
  m_network = true;
  m_linesSupported = m_net->HasResetLine();
  return true;
}

void TSerial::ScheduleVirtual() {
  if (!m_vlink || !m_virtual) return;
  const vboard::Micros due = m_vlink->NextDeliveryTime();
  if (due == vboard::kNever) return;
  const vboard::Micros now = m_board->Now();
  const int ms = due <= now ? 0 : static_cast<int>((due - now + 999) / 1000);
  if (m_vtimer.isActive() && m_vtimer.remainingTime() <= ms) return;
  m_vtimer.start(ms);
}

void TSerial::ApplySettings() {
  if (!m_active || m_virtual || m_network) return;
  m_serial.setBaudRate(m_baud);
  m_serial.setDataBits(m_dataBits == DataBits::d8bit ? QSerialPort::Data8 : QSerialPort::Data7);
  static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                    QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                    QSerialPort::SpaceParity};
  m_serial.setParity(kParity[static_cast<int>(m_parity)]);
  m_serial.setStopBits(m_stopBits == StopBits::st2bit ? QSerialPort::TwoStop : QSerialPort::OneStop);
  // Qt has no DTR/DSR handshake: that mode runs without flow control, with
  // the lines under the program's control.
  switch (m_flow) {
    case FlowMode::fcRTS_CTS: m_serial.setFlowControl(QSerialPort::HardwareControl); break;
    case FlowMode::fcXON_XOF: m_serial.setFlowControl(QSerialPort::SoftwareControl); break;
    default: m_serial.setFlowControl(QSerialPort::NoFlowControl); break;
  }
}

void TSerial::SetLine(ModemLine line, bool on) {
  if (m_virtual) {
    m_vlink->SetModemLine(line, on);
    return;
  }
  if (m_network) {
    m_net->SetModemLine(line, on);
    return;
  }
  if (!m_linesSupported || !m_serial.isOpen()) return;
  const bool ok = line == ModemLine::DTR ? m_serial.setDataTerminalReady(on) : m_serial.setRequestToSend(on);
  if (!ok && m_serial.error() == QSerialPort::UnsupportedOperationError) {
    // A pseudo-terminal has no modem lines: the reset line is simply absent.
    m_linesSupported = false;
    m_serial.clearError();
  }
}

// ---- Writing and reading ---------------------------------------------------------------

void TSerial::SendByte(uint8_t b) {
  if (!m_active) {
    ReportError(kNotActive);
    return;
  }
  SendString(&b, 1);
}

void TSerial::SendString(const uint8_t* data, size_t size) {
  if (!m_active) {
    ReportError(kNotActive);
    return;
  }
  if (size > m_txQueue) {
    ReportError(kStringTooLong);
    return;
  }
  ++m_depth;
  if (m_virtual) {
    m_vlink->SendString(data, size);
  } else if (m_network) {
    m_net->SendString(data, size);
  } else {
    // Wait for room without handling any event meanwhile: the component
    // never runs a handler from inside a send.
    if (WaitOnTxFull) {
      while (m_serial.isOpen() && m_txQueue - m_serial.bytesToWrite() < static_cast<qint64>(size))
        if (!m_serial.waitForBytesWritten(static_cast<int>(m_timeout))) break;
    }
    if (m_serial.isOpen()) {
      m_serial.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
      // Hand the bytes to the driver now; what the driver cannot take at once
      // goes out from the event loop.
      m_serial.flush();
    }
  }
  Leave();
}

int TSerial::ReadByte(uint8_t& b) {
  if (!m_active) {
    ReportError(kNotActive);
    return 0;
  }
  if (m_virtual) {
    const int got = m_vlink->ReadByte(b);
    m_consumed += got;
    return got;
  }
  if (m_network) {
    const int got = m_net->ReadByte(b);
    m_consumed += got;
    return got;
  }
  char c = 0;
  if (m_serial.bytesAvailable() <= 0 || !m_serial.getChar(&c)) return 0;
  b = static_cast<uint8_t>(c);
  ++m_consumed;
  return 1;
}

void TSerial::SetModemLine(ModemLine line, bool on) {
  if (!m_active) {
    ReportError(kNotActive);
    return;
  }
  SetLine(line, on);
}

void TSerial::AbortRx() {
  // Reads never stay pending here (a read returns at once with what has
  // arrived), so there is nothing to abort; the receive queue is kept.
  if (!m_active) ReportError(kNotActive);
}

// ---- Events --------------------------------------------------------------------------------

void TSerial::OnReadyRead() {
  if (m_depth > 0) {
    m_rxPending = true;
    return;
  }
  Dispatch();
}

void TSerial::Dispatch() {
  if (!m_active) return;
  m_rxPending = false;
  const int before = RxWaiting();
  m_consumed = 0;
  ++m_depth;
  if (m_rxMode == RxEventMode::rxMessage) {
    if (OnMessage) AssembleMessages();
  } else if (m_events) {
    m_events->Serial1RxData();
  } else if (OnRxData) {
    OnRxData(*this);
  }
  // Qt does not announce bytes that come while its announcement is being
  // handled: when more are waiting than the handler left, announce them.
  const int after = RxWaiting();
  if (after > 0 && after > before - m_consumed) m_rxPending = true;
  Leave();
}

void TSerial::Leave() {
  --m_depth;
  if (m_depth > 0 || !m_rxPending) return;
  m_rxPending = false;
  // Bytes that came while the handler or the send ran get their own event,
  // from the event loop.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_active && RxWaiting() > 0) OnReadyRead();
      },
      Qt::QueuedConnection);
}

void TSerial::AssembleMessages() {
  uint8_t b = 0;
  while (ReadByte(b) == 1) {
    if (m_messageState == 2) {
      m_message.push_back(static_cast<char>(b));
      if (--m_appendRemaining <= 0) {
        m_messageState = 3;
        OnMessage(*this, m_message);
      }
    } else if (b == MessageStartChar) {
      m_message.assign(1, static_cast<char>(b));
      m_messageState = 1;
    } else if (b == MessageEndChar) {
      if (m_messageState != 1) continue;
      m_message.push_back(static_cast<char>(b));
      if (MessageAppendCount == 0) {
        m_messageState = 3;
        OnMessage(*this, m_message);
      } else {
        m_messageState = 2;
        m_appendRemaining = MessageAppendCount;
      }
    } else if (m_messageState == 1) {
      m_message.push_back(static_cast<char>(b));
    }
  }
}

void TSerial::OnSerialError(QSerialPort::SerialPortError error) {
  // Errors that leave the port usable: a pseudo-terminal's missing modem
  // lines, a time-out; clearError() itself reports NoError.
  if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
      error == QSerialPort::UnsupportedOperationError)
    return;
  if (!m_active || m_virtual || !m_serial.isOpen()) return;  // a failed open reports itself
  // Any other error on an open port means the device is gone or broken.
  // Closing at once stops the stream of errors a vanished device raises;
  // inside one of the component's own calls the port is closed right after.
  const std::string reason = m_serial.errorString().toStdString();
  if (m_depth > 0) {
    if (m_lossPending) return;
    m_lossPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
          m_lossPending = false;
          if (m_active && !m_virtual) LosePort(reason);
        },
        Qt::QueuedConnection);
    return;
  }
  LosePort(reason);
}

void TSerial::LosePort(const std::string& reason) {
  if (m_virtual) {
    m_active = false;
    m_virtual = false;
  } else if (m_network) {
    // The link has closed itself; it is replaced at the next open.
    m_active = false;
    m_network = false;
    m_rxPending = false;
    HandleOSError(QSerialPort::ResourceError, reason);
  } else {
    const int code = m_serial.error();
    m_serial.close();
    m_active = false;
    m_rxPending = false;
    HandleOSError(code, reason);
  }
  if (m_lossReported) return;
  m_lossReported = true;
  // Reported from the event loop, after whatever is running now.
  QMetaObject::invokeMethod(
      this,
      [this, reason] {
        if (m_events) m_events->Serial1PortLost(reason);
      },
      Qt::QueuedConnection);
}

// ---- Errors --------------------------------------------------------------------------------

void TSerial::HandleOSError(int code, const std::string& text) {
  m_errorCode = code;
  m_errorText = text;
  switch (m_notify) {
    case NotifyErrors::neDialog: Box(text); break;
    case NotifyErrors::neEvent:
      if (OnError) OnError(*this);
      break;
    case NotifyErrors::neNone: break;
  }
}

void TSerial::ReportError(int code) {
  const std::string text = code == kNotActive ? "The port is not active" : "String too long for Tx buffer";
  switch (m_notify) {
    case NotifyErrors::neDialog:
      m_errorText = text;
      Box(text);
      break;
    case NotifyErrors::neEvent:
      m_errorCode = code;
      m_errorText = text;
      if (OnError) OnError(*this);
      break;
    case NotifyErrors::neNone: break;
  }
}

void TSerial::Box(const std::string& text) {
  if (MessageSink)
    MessageSink(text);
  else
    std::fprintf(stderr, "Burnwell: %s\n", text.c_str());
}

std::unique_ptr<TSerial> MakeSerial1(PortMap map) {
  auto s = std::make_unique<TSerial>(std::move(map));
  s->SetBaudrate(19200);
  s->SetDataBits(DataBits::d8bit);
  s->SetParity(Parity::paNone);
  s->SetStopBits(StopBits::st1bit);
  s->SetRxQueueSize(1024);
  s->SetTxQueueSize(1024);
  s->SetFlowMode(FlowMode::fcNone);
  s->SetCheckParity(false);
  s->SetNotifyErrors(NotifyErrors::neEvent);
  s->SetRxEventMode(RxEventMode::rxNormal);
  if (const char* pace = std::getenv("BURNWELL_VIRTUAL_PACING")) s->SetVirtualPacing(std::string(pace) == "1");
  return s;
}

}  // namespace burnwell
