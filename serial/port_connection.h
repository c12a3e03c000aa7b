#pragma once
// What TSerial talks through while its port is open, and who chooses it.
//
// TSerial keeps what every port has in common: the port number and its map,
// the line settings and the rule that a receive event is never raised inside
// another one or inside a send. A PortConnection is one kind of port behind
// it: a serial device, a board on another machine, or a board simulated in
// the process. A PortConnector hands out the connection for what a port
// number stands for; the program supplies one that knows every kind
// (production/link_factory.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/board_link.h"
#include "serial/port_map.h"

namespace burnwell {

enum class Parity { paNone, PaOdd, paEven, paMark, paSpace };
enum class DataBits { d7bit, d8bit };
enum class StopBits { st1bit, st2bit };
enum class FlowMode { fcNone, fcRTS_CTS, fcDTR_DSR, fcXON_XOF };

// The line as TSerial sets it at every open (a board's: 19200 8N1, no flow control).
struct LineSettings {
  int baud = 19200;
  Parity parity = Parity::paNone;
  DataBits dataBits = DataBits::d8bit;
  StopBits stopBits = StopBits::st1bit;
  FlowMode flow = FlowMode::fcNone;
};

// Why a port could not be opened.
struct OpenFailure {
  std::string text;
  // Whether the text is also TSerial::OpenErrorText(), the system's reason
  // that goes with the port doctor's details.
  bool isSystemReason = true;
};

class PortConnection {
 public:
  // What a connection raises, on the thread that owns it.
  class Events {
   public:
    virtual ~Events() = default;
    // Bytes are waiting to be read.
    virtual void RxReady() = 0;
    // The open device reported an error that means it is gone or broken (a
    // write it refused among them). The connection is still open: the owner
    // lets go of it (Drop), right away or once its own call has returned.
    virtual void Broken(const std::string& reason) = 0;
    // The connection failed and has closed itself; the owner lets go of it (Drop).
    virtual void Lost(const std::string& reason) = 0;
  };

  virtual ~PortConnection() = default;

  // Open what `target` names (of this connection's kind) as port number
  // `port`; events go to `events` from now on. False, with `failure`, when it
  // cannot be opened.
  virtual bool Open(const PortTarget& target, int port, Events& events, OpenFailure& failure) = 0;
  // The owner has taken the open port: set the line and raise DTR and RTS as
  // this kind of port needs.
  virtual void Start(const LineSettings& settings) = 0;
  // Close the open port: drop what is queued, lower DTR and RTS.
  virtual void Close() = 0;
  // After Broken or Lost: let go of the failed port.
  virtual void Drop() = 0;

  virtual void SetLine(ModemLine line, bool on) = 0;
  // Queue the bytes to be written, in order, and return at once: the port
  // writes them from the event loop as the device takes them. A write that
  // fails is reported later, through Broken or Lost.
  virtual void Send(const uint8_t* data, size_t size) = 0;
  // 1 and the byte when one is waiting, 0 at once otherwise.
  virtual int ReadByte(uint8_t& b) = 0;
  // Bytes received and not yet read.
  virtual int RxWaiting() const = 0;
  // Whether DTR and RTS reach the other side (a pseudo-terminal has neither).
  virtual bool LinesSupported() const = 0;
  // Whether the open port is still being connected (BoardLink::Connecting).
  virtual bool Connecting() const { return false; }
  // What the user must be told when a reset is needed and the open port cannot
  // drive the board's reset line; empty when it can (or cannot tell).
  virtual std::string MissingResetLine() const { return {}; }
};

class PortConnector {
 public:
  virtual ~PortConnector() = default;
  // The connection for a Device, Virtual or Network target. It stays the
  // connector's, and the same one may be handed out again for later targets.
  virtual PortConnection& ConnectionFor(const PortTarget& target) = 0;
};

}  // namespace burnwell
