#include "virtualboard/virtual_board_link.h"

namespace burnwell::vboard {

VirtualBoardLink::VirtualBoardLink(VirtualBoard& board) : m_board(board) {
  m_board.SetOutputListener([this] {
    if (m_wakeup) m_wakeup();
  });
}

VirtualBoardLink::~VirtualBoardLink() { m_board.SetOutputListener(nullptr); }

void VirtualBoardLink::SetPort(int port) {
  if (port == m_port) return;
  m_port = port;
  if (m_active) SetActive(true);
}

void VirtualBoardLink::SetActive(bool open) {
  if (m_active) {
    // Closing lowers DTR, then RTS, and drops whatever was still on its way.
    m_active = false;
    m_dtr = m_rts = false;
    m_board.SetResetLine(false);
    m_rx.clear();
    m_board.DropOutput();
    m_lineLog.push_back("close");
  }
  if (!open) return;
  if (!m_openable) {
    m_lineLog.push_back("open " + std::to_string(m_port) + " failed");
    return;
  }
  m_active = true;
  m_board.DropOutput();  // sent to nobody while the port was closed
  m_lineLog.push_back("open " + std::to_string(m_port));
  // Every open raises DTR, then RTS.
  m_dtr = m_rts = true;
  m_board.SetResetLine(true);
}

void VirtualBoardLink::SendByte(uint8_t b) { SendString(&b, 1); }

void VirtualBoardLink::SendString(const uint8_t* data, size_t size) {
  if (!m_active) {
    m_lastError = -1;
    return;
  }
  if (size > m_txQueue) {
    m_lastError = -2;
    return;
  }
  ++m_depth;
  m_board.Write(data, size);
  --m_depth;
}

int VirtualBoardLink::ReadByte(uint8_t& b) {
  if (!m_active) {
    m_lastError = -1;
    return 0;
  }
  if (m_rx.empty()) return 0;
  b = m_rx.front();
  m_rx.pop_front();
  return 1;
}

void VirtualBoardLink::SetModemLine(ModemLine line, bool on) {
  if (!m_active) {
    m_lastError = -1;
    return;
  }
  if (line == ModemLine::DTR) {
    m_dtr = on;
    m_lineLog.push_back(std::string("DTR ") + (on ? "1" : "0"));
    m_board.SetResetLine(on);
  } else {
    m_rts = on;
    m_lineLog.push_back(std::string("RTS ") + (on ? "1" : "0"));
  }
}

std::string VirtualBoardLink::DeviceName(int /*port*/) const {
  return std::string("virtual:") + ModelName(m_board.Model());
}

Micros VirtualBoardLink::NextDeliveryTime() const {
  const Micros first = m_board.NextOutputTime();
  return first == kNever ? kNever : first + m_latency;
}

bool VirtualBoardLink::Deliver() {
  if (m_depth > 0) return false;
  const Micros now = m_board.Now();
  if (NextDeliveryTime() > now) return false;
  const auto bytes = m_board.TakeOutput(now);
  if (!m_active || bytes.empty()) return false;
  m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
  if (!m_events) return false;
  ++m_depth;
  m_events->bytesArrived();
  --m_depth;
  return true;
}

void VirtualBoardLink::PullCable(const std::string& reason) {
  if (!m_active) return;
  SetActive(false);
  m_lineLog.push_back("lost");
  if (m_events) m_events->linkLost(reason);
}

}  // namespace burnwell::vboard
