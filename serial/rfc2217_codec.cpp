#include "serial/rfc2217_codec.h"

namespace burnwell::rfc2217 {

namespace {

// A subnegotiation longer than this is not one we could use: the rest is dropped.
constexpr size_t kMaxSubnegotiation = 512;

bool LocalSupported(uint8_t option) {
  return option == kOptBinary || option == kOptSga || option == kOptComPort;
}
bool RemoteSupported(uint8_t option) { return option == kOptBinary || option == kOptSga; }

void Command(Bytes& out, uint8_t verb, uint8_t option) {
  out.push_back(kIac);
  out.push_back(verb);
  out.push_back(option);
}

}  // namespace

void EscapeData(const uint8_t* data, size_t size, Bytes& out) {
  out.reserve(out.size() + size);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
  }
}

Bytes ComPortCommand(uint8_t command, const Bytes& value) {
  Bytes out{kIac, kSb, kOptComPort, command};
  EscapeData(value.data(), value.size(), out);
  out.push_back(kIac);
  out.push_back(kSe);
  return out;
}

Bytes SetBaudrate(uint32_t rate) {
  return ComPortCommand(kSetBaudrate, {static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16),
                                       static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate)});
}
Bytes SetDatasize(uint8_t bits) { return ComPortCommand(kSetDatasize, {bits}); }
Bytes SetParity(uint8_t parity) { return ComPortCommand(kSetParity, {parity}); }
Bytes SetStopsize(uint8_t stop) { return ComPortCommand(kSetStopsize, {stop}); }
Bytes SetControl(uint8_t value) { return ComPortCommand(kSetControl, {value}); }
Bytes PurgeData(uint8_t which) { return ComPortCommand(kPurgeData, {which}); }

Bytes LineSettings19200_8N1() {
  Bytes out;
  for (const Bytes& b : {SetBaudrate(19200), SetDatasize(8), SetParity(kParityNone), SetStopsize(kStopsize1),
                         SetControl(kControlNoFlow)})
    out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes ClientCodec::Greeting() {
  Bytes out;
  for (uint8_t option : {kOptBinary, kOptSga}) {
    if (m_local[option] == State::No) {
      m_local[option] = State::WantYes;
      Command(out, kWill, option);
    }
    if (m_remote[option] == State::No) {
      m_remote[option] = State::WantYes;
      Command(out, kDo, option);
    }
  }
  if (m_local[kOptComPort] == State::No) {
    m_local[kOptComPort] = State::WantYes;
    Command(out, kWill, kOptComPort);
  }
  return out;
}

// Answers follow RFC 1143 without its queue: an option already in the asked
// state is never answered again, a refusal of our own request is not answered.
void ClientCodec::Negotiate(uint8_t verb, uint8_t option, Bytes& reply) {
  State& local = m_local[option];
  State& remote = m_remote[option];
  switch (verb) {
    case kDo:
      if (!LocalSupported(option)) {
        Command(reply, kWont, option);
      } else if (local == State::No) {
        local = State::Yes;
        Command(reply, kWill, option);
      } else {
        local = State::Yes;  // our own offer agreed to, or already in force
      }
      break;
    case kDont:
      if (local == State::Yes) Command(reply, kWont, option);
      local = State::No;
      break;
    case kWill:
      if (!RemoteSupported(option)) {
        Command(reply, kDont, option);
      } else if (remote == State::No) {
        remote = State::Yes;
        Command(reply, kDo, option);
      } else {
        remote = State::Yes;
      }
      break;
    case kWont:
      if (remote == State::Yes) Command(reply, kDont, option);
      remote = State::No;
      break;
    default: break;
  }
}

void ClientCodec::EndSubnegotiation() {
  // Everything a server sends us under COM-PORT-OPTION is informational for
  // this client: acknowledgements of line settings, line and modem state,
  // flow-control requests, signatures. Other options' subnegotiations are
  // not ours either. All are dropped.
  if (!m_sb.empty() && m_sb[0] == kOptComPort) ++m_comPortMessages;
  m_sb.clear();
}

void ClientCodec::Receive(const uint8_t* bytes, size_t size, Bytes& data, Bytes& reply) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    switch (m_parse) {
      case Parse::Data:
        if (b == kIac)
          m_parse = Parse::Iac;
        else
          data.push_back(b);
        break;
      case Parse::Iac:
        if (b == kIac) {
          data.push_back(kIac);
          m_parse = Parse::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          m_verb = b;
          m_parse = Parse::Verb;
        } else if (b == kSb) {
          m_sb.clear();
          m_parse = Parse::Sb;
        } else {
          m_parse = Parse::Data;  // NOP, GA, DM, BRK, AYT, a stray SE, ...: nothing to do
        }
        break;
      case Parse::Verb:
        Negotiate(m_verb, b, reply);
        m_parse = Parse::Data;
        break;
      case Parse::Sb:
        if (b == kIac)
          m_parse = Parse::SbIac;
        else if (m_sb.size() < kMaxSubnegotiation)
          m_sb.push_back(b);
        break;
      case Parse::SbIac:
        if (b == kIac) {
          if (m_sb.size() < kMaxSubnegotiation) m_sb.push_back(kIac);
          m_parse = Parse::Sb;
        } else if (b == kSe) {
          EndSubnegotiation();
          m_parse = Parse::Data;
        } else {
          // IAC and a command inside a subnegotiation: the server forgot the
          // SE. End the subnegotiation there and take the command as such.
          EndSubnegotiation();
          m_parse = Parse::Iac;
          --i;
        }
        break;
    }
  }
}

}  // namespace burnwell::rfc2217
