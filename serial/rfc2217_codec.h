#pragma once
// Telnet with the Com Port Control option (RFC 854/855/856/858, RFC 2217), the
// client's half, as plain bytes in and bytes out: no sockets, no Qt.
//
// The client offers BINARY in both directions, SUPPRESS-GO-AHEAD in both
// directions and COM-PORT-OPTION (Greeting). It answers the server's offers:
// the options it knows are agreed, every other one (ECHO, terminal type, ...)
// is refused, and nothing already in force is answered again, so that two
// well-behaved ends never loop. Data bytes 0xFF travel as IAC IAC both ways.
//
// Line-control commands (SET-BAUDRATE, SET-CONTROL, PURGE-DATA, ...) are only
// encoded here; the server's answers to them, its NOTIFY-LINESTATE and
// NOTIFY-MODEMSTATE reports, flow-control requests and signatures are parsed
// and ignored. Nothing here ever waits for an answer: some servers never
// acknowledge a DTR change on a device without modem lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace burnwell::rfc2217 {

// Telnet commands.
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;

// Telnet options.
inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSga = 3;
inline constexpr uint8_t kOptComPort = 44;

// COM-PORT-OPTION commands, client to server; the server answers with the
// same code plus kServerOffset.
inline constexpr uint8_t kSignature = 0;
inline constexpr uint8_t kSetBaudrate = 1;
inline constexpr uint8_t kSetDatasize = 2;
inline constexpr uint8_t kSetParity = 3;
inline constexpr uint8_t kSetStopsize = 4;
inline constexpr uint8_t kSetControl = 5;
inline constexpr uint8_t kNotifyLinestate = 6;
inline constexpr uint8_t kNotifyModemstate = 7;
inline constexpr uint8_t kPurgeData = 12;
inline constexpr uint8_t kServerOffset = 100;

// Values.
inline constexpr uint8_t kParityNone = 1;
inline constexpr uint8_t kStopsize1 = 1;
inline constexpr uint8_t kControlNoFlow = 1;
inline constexpr uint8_t kControlDtrOn = 8;
inline constexpr uint8_t kControlDtrOff = 9;
inline constexpr uint8_t kControlRtsOn = 11;
inline constexpr uint8_t kControlRtsOff = 12;
inline constexpr uint8_t kPurgeReceive = 1;
inline constexpr uint8_t kPurgeTransmit = 2;
inline constexpr uint8_t kPurgeBoth = 3;

using Bytes = std::vector<uint8_t>;

// Appends `data` with every 0xFF doubled.
void EscapeData(const uint8_t* data, size_t size, Bytes& out);

// IAC SB COM-PORT-OPTION command value... IAC SE, 0xFF in the value doubled.
Bytes ComPortCommand(uint8_t command, const Bytes& value);
Bytes SetBaudrate(uint32_t rate);  // the rate as 4 bytes, most significant first
Bytes SetDatasize(uint8_t bits);
Bytes SetParity(uint8_t parity);
Bytes SetStopsize(uint8_t stop);
Bytes SetControl(uint8_t value);
Bytes PurgeData(uint8_t which);
// 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control, in that order.
Bytes LineSettings19200_8N1();

class ClientCodec {
 public:
  // How an option stands on one side of the connection.
  enum class State : uint8_t { No, WantYes, Yes };

  // The offers that open the session; the options then count as requested.
  Bytes Greeting();

  // Parses bytes from the server: data bytes are appended to `data`, the
  // answers the negotiation needs to `reply`. Commands and subnegotiations may
  // be split anywhere between calls.
  void Receive(const uint8_t* bytes, size_t size, Bytes& data, Bytes& reply);

  // Our side of an option (WILL/WONT) and the server's side (DO/DONT as we ask it).
  State Local(uint8_t option) const { return m_local[option]; }
  State Remote(uint8_t option) const { return m_remote[option]; }
  // The server has agreed to COM-PORT-OPTION.
  bool ComPortAgreed() const { return m_local[kOptComPort] == State::Yes; }
  // The server has answered the COM-PORT-OPTION offer, either way.
  bool ComPortSettled() const { return m_local[kOptComPort] != State::WantYes; }
  // COM-PORT-OPTION subnegotiations received (answers, notifications, signatures).
  int ComPortMessages() const { return m_comPortMessages; }

 private:
  enum class Parse : uint8_t { Data, Iac, Verb, Sb, SbIac };
  void Negotiate(uint8_t verb, uint8_t option, Bytes& reply);
  void EndSubnegotiation();

  std::array<State, 256> m_local{};
  std::array<State, 256> m_remote{};
  Parse m_parse = Parse::Data;
  uint8_t m_verb = 0;
  Bytes m_sb;  // the subnegotiation being collected, option first
  int m_comPortMessages = 0;
};

}  // namespace burnwell::rfc2217
