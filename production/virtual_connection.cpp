#include "production/virtual_connection.h"

#include <cstdio>

#include "base/file_io.h"
#include "virtualboard/chip_state.h"

namespace burnwell {

namespace {

// USB serial adapters hand received bytes over in small packets; the virtual
// board's bytes that fall due within this time arrive in one notification.
constexpr vboard::Micros kVirtualLatency = 2'000;

}  // namespace

VirtualBoardConnection::VirtualBoardConnection() {
  m_epoch.start();
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
    // Inside a receive handler (a message box's own event loop) nothing is
    // delivered; the delivery that runs the handler schedules the next one.
    if (!m_link || m_link->InHandler()) return;
    m_link->Deliver();
    Schedule();
  });
}

VirtualBoardConnection::~VirtualBoardConnection() = default;

void VirtualBoardConnection::SetPacing(bool on) {
  m_pacing = on;
  if (m_board) m_board->SetPacing(on);
}

bool VirtualBoardConnection::Open(const PortTarget& target, int port, Events& events, OpenFailure& failure) {
  m_events = &events;
  const int model = target.model;
  const std::string& stateFile = target.path;
  if (!m_board || m_board->Model() != model || stateFile != m_stateFile) {
    m_link.reset();
    m_board = std::make_unique<vboard::VirtualBoard>(model);
    m_board->SetTimeSource([this] { return static_cast<vboard::Micros>(m_epoch.nsecsElapsed() / 1000); });
    m_board->SetTranscriptKept(false);
    m_board->SetPacing(m_pacing);
    m_link = std::make_unique<vboard::VirtualBoardLink>(*m_board);
    m_link->setEvents(this);
    m_link->SetRxLatency(kVirtualLatency);
    m_link->SetWakeup([this] { Schedule(); });
  }
  if (!stateFile.empty() && stateFile != m_stateFile) {
    // The chip kept from an earlier run; none yet: a fresh one, saved from now on.
    // A file that does not read as a chip is reported and left alone.
    std::string text, error;
    if (FileExists(stateFile)) {
      vboard::SimChip chip;
      if (!ReadWholeFile(stateFile, text) || !vboard::ParseChipState(text, chip, error)) {
        m_link.reset();  // before the board it is attached to
        m_board.reset();
        failure = {"the virtual chip's state file " + stateFile + " is unusable" +
                       (error.empty() ? "" : ": " + error) + "; it was left as it is",
                   true};
        return false;
      }
      m_board->Chip() = chip;
    }
  }
  m_stateFile = stateFile;
  m_board->SetSocketIdentity([this]() -> std::optional<vboard::SocketChip> {
    return SocketChip ? SocketChip() : std::nullopt;
  });
  m_link->SetPort(port);
  // Open before the line rises: a board that leaves reset as DTR comes up
  // (models whose run level is high) identifies itself right away, and
  // its answer must be scheduled for delivery, not refused as if the port
  // were still closed.
  m_open = true;
  m_link->SetActive(true);  // raises DTR and RTS on the board's side
  return true;
}

void VirtualBoardConnection::Start(const LineSettings&) {
  // The line runs at any setting; DTR and RTS are raised as on a device.
  m_link->SetModemLine(ModemLine::DTR, true);
  m_link->SetModemLine(ModemLine::RTS, true);
}

void VirtualBoardConnection::SaveChip() {
  if (!m_board || m_stateFile.empty()) return;
  std::string error;
  if (!WriteFileAtomically(m_stateFile, vboard::ChipStateText(m_board->Chip()), &error))
    std::fprintf(stderr, "the virtual chip could not be saved to %s: %s\n", m_stateFile.c_str(), error.c_str());
}

void VirtualBoardConnection::Close() {
  SaveChip();
  m_timer.stop();
  m_link->SetActive(false);  // lowers DTR, then RTS
  m_open = false;
}

void VirtualBoardConnection::Drop() {
  // The board link has closed itself.
  m_open = false;
}

void VirtualBoardConnection::SetLine(ModemLine line, bool on) { m_link->SetModemLine(line, on); }

void VirtualBoardConnection::Send(const uint8_t* data, size_t size) {
  m_link->SendString(data, size);
}

int VirtualBoardConnection::ReadByte(uint8_t& b) { return m_link->ReadByte(b); }

int VirtualBoardConnection::RxWaiting() const { return m_link->RxWaiting(); }

void VirtualBoardConnection::bytesArrived() {
  if (m_events) m_events->RxReady();
}

void VirtualBoardConnection::linkLost(const std::string& reason) {
  if (m_events) m_events->Lost(reason);
}

void VirtualBoardConnection::Schedule() {
  if (!m_link || !m_open) return;
  const vboard::Micros due = m_link->NextDeliveryTime();
  if (due == vboard::kNever) return;
  const vboard::Micros now = m_board->Now();
  const int ms = due <= now ? 0 : static_cast<int>((due - now + 999) / 1000);
  if (m_timer.isActive() && m_timer.remainingTime() <= ms) return;
  m_timer.start(ms);
}

}  // namespace burnwell
