#pragma once
// A serial device through Qt Serial Port: a USB adapter, a built-in UART or a
// pseudo-terminal, named by its path. A link to a device (/dev/serial/by-id/...)
// is followed at every open, so that the device is locked under its own name
// and an adapter plugged in again is found behind the same link.
#include <QSerialPort>

#include "serial/port_connection.h"

namespace burnwell {

class DeviceConnection : public PortConnection {
 public:
  DeviceConnection();
  DeviceConnection(const DeviceConnection&) = delete;
  DeviceConnection& operator=(const DeviceConnection&) = delete;

  bool Open(const PortTarget& target, int port, Events& events, OpenFailure& failure) override;
  void Start(const LineSettings& settings) override;
  void Close() override;
  void Drop() override;
  void SetLine(ModemLine line, bool on) override;
  void Send(const uint8_t* data, size_t size) override;
  int ReadByte(uint8_t& b) override;
  int RxWaiting() const override;
  bool LinesSupported() const override { return m_linesSupported; }

 private:
  void OnError(QSerialPort::SerialPortError error);

  QSerialPort m_serial;
  Events* m_events = nullptr;
  bool m_linesSupported = true;
};

}  // namespace burnwell
