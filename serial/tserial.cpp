#include "serial/tserial.h"


#include <QMetaObject>

#include <algorithm>
#include <cstdio>

namespace burnwell {

namespace {

bool ValidRate(int rate) {
  return std::find(std::begin(TSerial::kValidRates), std::end(TSerial::kValidRates), rate) !=
         std::end(TSerial::kValidRates);
}

}  // namespace

// The open connection's events, handed to the component.
class TSerial::Relay : public PortConnection::Events {
 public:
  explicit Relay(TSerial& owner) : m_owner(owner) {}
  void RxReady() override { m_owner.OnReadyRead(); }
  void TxEmpty() override {
    if (m_owner.OnTxEmpty) m_owner.OnTxEmpty(m_owner);
  }
  void Broken(const std::string& reason) override { m_owner.OnBroken(reason); }
  void Lost(const std::string& reason) override { m_owner.LosePort(reason); }

 private:
  TSerial& m_owner;
};

TSerial::TSerial(PortMap map, std::unique_ptr<PortConnector> connector, QObject* parent)
    : QObject(parent), m_map(std::move(map)), m_connector(std::move(connector)), m_relay(std::make_unique<Relay>(*this)) {}

TSerial::~TSerial() {
  m_events = nullptr;
  OnRxData = nullptr;
  OnError = nullptr;
  OnTxEmpty = nullptr;
  SetActive(false);
  // The connections go while the component is whole: nothing they raise on
  // their way out reaches a half-destroyed one.
  m_connector.reset();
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

int TSerial::RxWaiting() const { return m_link ? m_link->RxWaiting() : 0; }

int TSerial::TxWaiting() const { return m_link ? m_link->TxWaiting() : 0; }

std::string TSerial::DeviceName(int port) const { return m_map.Resolve(port).text(); }

std::string TSerial::MissingResetLine() const { return m_link ? m_link->MissingResetLine() : std::string(); }

// ---- Open and close -------------------------------------------------------------------

void TSerial::SetActive(bool open) {
  if (m_link) Close();
  if (open) Open();
}

void TSerial::Close() {
  m_link->Close();
  m_linesSupported = m_link->LinesSupported();
  m_link = nullptr;
  m_rxPending = false;
}

void TSerial::Open() {
  const PortTarget target = m_map.Resolve(m_port);
  m_message.clear();
  m_messageState = 0;
  m_openError.clear();
  if (target.kind == PortTarget::None) {
    m_openError = target.error;
    HandleOSError(kPortNotFoundError, target.error);
    return;
  }
  PortConnection& link = m_connector->ConnectionFor(target);
  OpenFailure failure;
  if (!link.Open(target, m_port, *m_relay, failure)) {
    if (failure.isSystemReason) m_openError = failure.text;
    HandleOSError(failure.code, failure.text);
    return;
  }
  m_link = &link;
  m_lossReported = false;
  m_link->Start(Settings());
}

LineSettings TSerial::Settings() const {
  LineSettings s;
  s.baud = m_baud;
  s.parity = m_parity;
  s.dataBits = m_dataBits;
  s.stopBits = m_stopBits;
  s.flow = m_flow;
  s.txQueue = m_txQueue;
  s.timeoutMs = m_timeout;
  return s;
}

// ---- Writing and reading ---------------------------------------------------------------

void TSerial::SendByte(uint8_t b) {
  if (!m_link) {
    ReportError(kNotActive);
    return;
  }
  SendString(&b, 1);
}

void TSerial::SendString(const uint8_t* data, size_t size) {
  if (!m_link) {
    ReportError(kNotActive);
    return;
  }
  if (size > m_txQueue) {
    ReportError(kStringTooLong);
    return;
  }
  ++m_depth;
  m_link->Send(data, size, WaitOnTxFull);
  Leave();
}

int TSerial::ReadByte(uint8_t& b) {
  if (!m_link) {
    ReportError(kNotActive);
    return 0;
  }
  const int got = m_link->ReadByte(b);
  m_consumed += got;
  return got;
}

void TSerial::SetModemLine(ModemLine line, bool on) {
  if (!m_link) {
    ReportError(kNotActive);
    return;
  }
  m_link->SetLine(line, on);
}

void TSerial::AbortRx() {
  // Reads never stay pending here (a read returns at once with what has
  // arrived), so there is nothing to abort; the receive queue is kept.
  if (!m_link) ReportError(kNotActive);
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
  if (!m_link) return;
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
        if (m_link && RxWaiting() > 0) OnReadyRead();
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

void TSerial::OnBroken(const std::string& reason) {
  if (!m_link) return;
  // Closing at once stops the stream of errors a vanished device raises;
  // inside one of the component's own calls the port is closed right after.
  if (m_depth > 0) {
    if (m_lossPending) return;
    m_lossPending = true;
    PortConnection* broken = m_link;
    QMetaObject::invokeMethod(
        this,
        [this, reason, broken] {
          m_lossPending = false;
          if (m_link == broken) LosePort(reason);
        },
        Qt::QueuedConnection);
    return;
  }
  LosePort(reason);
}

void TSerial::LosePort(const std::string& reason) {
  if (!m_link) return;
  PortConnection& lost = *m_link;
  const std::optional<int> code = lost.Drop();
  m_linesSupported = lost.LinesSupported();
  m_link = nullptr;
  if (code) {
    m_rxPending = false;
    HandleOSError(*code, reason);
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

std::unique_ptr<TSerial> MakeSerial1(PortMap map, std::unique_ptr<PortConnector> connector) {
  auto s = std::make_unique<TSerial>(std::move(map), std::move(connector));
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
  return s;
}

}  // namespace burnwell
