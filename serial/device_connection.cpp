#include "serial/device_connection.h"

#include <QMetaObject>

#include "serial/port_doctor.h"

namespace burnwell {

DeviceConnection::DeviceConnection() {
  QObject::connect(&m_serial, &QSerialPort::readyRead, &m_serial, [this] {
    if (m_events) m_events->RxReady();
  });
  QObject::connect(&m_serial, &QSerialPort::errorOccurred, &m_serial,
                   [this](QSerialPort::SerialPortError error) { OnError(error); });
}

bool DeviceConnection::Open(const PortTarget& target, int /*port*/, Events& events, OpenFailure& failure) {
  m_events = &events;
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
      failure = {target.path + ": the link leads to " + dangling + ", which does not exist", true};
      return false;
    }
  }
  m_serial.setPortName(QString::fromStdString(device));
  if (!m_serial.open(QIODevice::ReadWrite)) {
    failure = {target.path + ": " + m_serial.errorString().toStdString(), true};
    m_serial.clearError();
    return false;
  }
  m_linesSupported = true;
  return true;
}

void DeviceConnection::Start(const LineSettings& settings) {
  m_serial.setBaudRate(settings.baud);
  m_serial.setDataBits(settings.dataBits == DataBits::d8bit ? QSerialPort::Data8 : QSerialPort::Data7);
  static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                    QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                    QSerialPort::SpaceParity};
  m_serial.setParity(kParity[static_cast<int>(settings.parity)]);
  m_serial.setStopBits(settings.stopBits == StopBits::st2bit ? QSerialPort::TwoStop : QSerialPort::OneStop);
  // Qt has no DTR/DSR handshake: that mode runs without flow control, with
  // the lines under the program's control.
  switch (settings.flow) {
    case FlowMode::fcRTS_CTS: m_serial.setFlowControl(QSerialPort::HardwareControl); break;
    case FlowMode::fcXON_XOF: m_serial.setFlowControl(QSerialPort::SoftwareControl); break;
    default: m_serial.setFlowControl(QSerialPort::NoFlowControl); break;
  }
  SetLine(ModemLine::DTR, true);
  SetLine(ModemLine::RTS, true);
}

void DeviceConnection::Close() {
  m_serial.clear(QSerialPort::AllDirections);  // abort what is still queued
  SetLine(ModemLine::DTR, false);
  SetLine(ModemLine::RTS, false);
  m_serial.close();
}

void DeviceConnection::Drop() { m_serial.close(); }

void DeviceConnection::SetLine(ModemLine line, bool on) {
  if (!m_linesSupported || !m_serial.isOpen()) return;
  const bool ok = line == ModemLine::DTR ? m_serial.setDataTerminalReady(on) : m_serial.setRequestToSend(on);
  if (!ok && m_serial.error() == QSerialPort::UnsupportedOperationError) {
    // A pseudo-terminal has no modem lines: the reset line is simply absent.
    m_linesSupported = false;
    m_serial.clearError();
  }
}

void DeviceConnection::Send(const uint8_t* data, size_t size) {
  if (!m_serial.isOpen() || size == 0) return;
  // The port queues the bytes and writes them from the event loop as the
  // device takes them: a send never waits for the device. (Forcing the write
  // here, with flush, would report a full device as a write error.)
  const qint64 queued = m_serial.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  if (queued != static_cast<qint64>(size)) {
    // Told from the event loop, as every other failure of an open device.
    const std::string reason = "writing to the port failed: " + m_serial.errorString().toStdString();
    QMetaObject::invokeMethod(
        &m_serial,
        [this, reason] {
          if (m_events && m_serial.isOpen()) m_events->Broken(reason);
        },
        Qt::QueuedConnection);
  }
}

int DeviceConnection::ReadByte(uint8_t& b) {
  char c = 0;
  if (m_serial.bytesAvailable() <= 0 || !m_serial.getChar(&c)) return 0;
  b = static_cast<uint8_t>(c);
  return 1;
}

int DeviceConnection::RxWaiting() const { return static_cast<int>(m_serial.bytesAvailable()); }

void DeviceConnection::OnError(QSerialPort::SerialPortError error) {
  // Errors that leave the port usable: a pseudo-terminal's missing modem
  // lines, a time-out; clearError() itself reports NoError.
  if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
      error == QSerialPort::UnsupportedOperationError)
    return;
  if (!m_events || !m_serial.isOpen()) return;  // a failed open reports itself
  // Any other error on an open port means the device is gone or broken.
  m_events->Broken(m_serial.errorString().toStdString());
}

}  // namespace burnwell
