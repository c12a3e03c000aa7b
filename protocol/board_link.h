#pragma once
// The serial port as the controller sees it: the part of TSerial that Serial1's
// users call. Implemented by the Qt Serial Port component, by the in-process
// virtual board and by test fakes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace burnwell {

enum class ModemLine { RTS, DTR };

// Events a link raises, always on the user-interface thread and never re-entered.
class BoardLinkEvents {
 public:
  virtual ~BoardLinkEvents() = default;
  // Bytes have arrived; the handler reads them with ReadByte until it returns 0.
  virtual void bytesArrived() = 0;
  // The open port failed (cable pulled, device gone); the link has closed itself.
  // Raised once per failure.
  virtual void linkLost(const std::string& reason) = 0;
};

class BoardLink {
 public:
  virtual ~BoardLink() = default;

  virtual void setEvents(BoardLinkEvents* events) = 0;

  // Port number 1..9. Setting another number on an open port closes it and
  // opens the new one (DTR and RTS raised on every successful open).
  virtual void SetPort(int port) = 0;
  virtual int Port() const = 0;
  // Opening an open port closes and reopens it. Closing lowers DTR and RTS.
  virtual void SetActive(bool open) = 0;
  virtual bool Active() const = 0;
  // Whether the open port is still being connected (a board on another
  // machine): what is sent and every line change meanwhile goes out, in
  // order, once it is ready; nothing arrives before. A connection that fails
  // is reported as a lost port.
  virtual bool Connecting() const { return false; }

  virtual void SendByte(uint8_t b) = 0;
  virtual void SendString(const uint8_t* data, size_t size) = 0;
  // Returns 1 and the byte when one is waiting, 0 at once otherwise.
  virtual int ReadByte(uint8_t& b) = 0;
  virtual void SetModemLine(ModemLine line, bool on) = 0;
  virtual void AbortRx() = 0;

  // The device a port number stands for ("/dev/ttyUSB0", "virtual", ...).
  virtual std::string DeviceName(int port) const = 0;
  // Empty when the open port can drive the board's reset line (or cannot
  // tell); otherwise what the user must be told when a reset is needed.
  virtual std::string MissingResetLine() const { return {}; }

  void SendString(std::initializer_list<uint8_t> bytes) { SendString(bytes.begin(), bytes.size()); }
};

}  // namespace burnwell
