// The Telnet / RFC 2217 client codec and network addresses, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/network_address.h"
#include "serial/rfc2217_codec.h"

namespace burnwell::rfc2217 {
namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t BINARY = 0, ECHO = 1, SGA = 3, COMPORT = 44;

struct Fed {
  Bytes data, reply;
};

Fed Feed(ClientCodec& c, const Bytes& in) {
  Fed f;
  c.Receive(in.data(), in.size(), f.data, f.reply);
  return f;
}

// The same bytes fed one at a time: a command or subnegotiation may be split anywhere.
Fed FeedBytewise(ClientCodec& c, const Bytes& in) {
  Fed f;
  for (uint8_t b : in) c.Receive(&b, 1, f.data, f.reply);
  return f;
}

TEST(Rfc2217Codec, GreetingOffersBinaryAndSgaBothWaysAndComPort) {
  ClientCodec c;
  EXPECT_EQ(c.Greeting(), (Bytes{IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, COMPORT}));
  EXPECT_FALSE(c.ComPortSettled());
  EXPECT_TRUE(c.Greeting().empty());  // offers are made once
}

// What ser2net sends on connect, after our greeting: ECHO is refused both
// ways, everything we asked for is taken as agreed without another word.
TEST(Rfc2217Codec, AnswersTheOffersOfASer2netServer) {
  const Bytes offers{IAC, WILL, ECHO, IAC, DO,   ECHO,   IAC, WILL, SGA,    IAC, DONT,
                     SGA, IAC,  DO,   BINARY, IAC, WILL, BINARY, IAC, DO,   COMPORT};
  for (const bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "one byte at a time" : "in one piece");
    ClientCodec c;
    c.Greeting();
    const Fed f = bytewise ? FeedBytewise(c, offers) : Feed(c, offers);
    EXPECT_TRUE(f.data.empty());
    EXPECT_EQ(f.reply, (Bytes{IAC, DONT, ECHO, IAC, WONT, ECHO}));
    EXPECT_TRUE(c.ComPortAgreed());
    EXPECT_EQ(c.Local(BINARY), ClientCodec::State::Yes);
    EXPECT_EQ(c.Remote(BINARY), ClientCodec::State::Yes);
    EXPECT_EQ(c.Remote(SGA), ClientCodec::State::Yes);
    EXPECT_EQ(c.Local(SGA), ClientCodec::State::No);  // the server asked us not to
    EXPECT_EQ(c.Local(ECHO), ClientCodec::State::No);
  }
}

TEST(Rfc2217Codec, NegotiationTable) {
  struct Case {
    const char* what;
    bool greeted;
    Bytes in, reply;
  } cases[] = {
      {"server offers first: agreed once", false, {IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, BINARY},
       {IAC, WILL, BINARY, IAC, DO, BINARY}},
      {"unknown options refused", false, {IAC, DO, 24, IAC, WILL, 31, IAC, DO, 34}, {IAC, WONT, 24, IAC, DONT, 31, IAC, WONT, 34}},
      {"refusing what is off needs no answer", false, {IAC, DONT, ECHO, IAC, WONT, ECHO, IAC, DONT, BINARY}, {}},
      {"a refusal of our offer is not answered", true, {IAC, DONT, COMPORT, IAC, WONT, BINARY, IAC, DONT, BINARY}, {}},
      {"switching off an agreed option is confirmed", true,
       {IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DONT, BINARY, IAC, WONT, BINARY}, {IAC, WONT, BINARY, IAC, DONT, BINARY}},
      {"a server asking for COM-PORT as its own is refused", true, {IAC, WILL, COMPORT}, {IAC, DONT, COMPORT}},
      {"asking for ECHO from us is refused", true, {IAC, DO, ECHO}, {IAC, WONT, ECHO}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ClientCodec c;
    if (k.greeted) c.Greeting();
    const Fed f = Feed(c, k.in);
    EXPECT_EQ(f.reply, k.reply);
    EXPECT_TRUE(f.data.empty());
  }
}

TEST(Rfc2217Codec, RefusedComPortIsSettledButNotAgreed) {
  ClientCodec c;
  c.Greeting();
  Feed(c, {IAC, DONT, COMPORT});
  EXPECT_TRUE(c.ComPortSettled());
  EXPECT_FALSE(c.ComPortAgreed());
}

// Acknowledgements, NOTIFY-LINESTATE, NOTIFY-MODEMSTATE, flow-control
// requests and signatures, mixed into the data, leave only the data.
TEST(Rfc2217Codec, ServerSubnegotiationsAreDroppedFromTheData) {
  const Bytes in{'B', 1,
                 IAC, SB, COMPORT, 101, 0, 0, 0x4B, 0, IAC, SE,              // SET-BAUDRATE acknowledged
                 0x42,
                 IAC, SB, COMPORT, 107, 0x30, IAC, SE,                       // NOTIFY-MODEMSTATE
                 IAC, SB, COMPORT, 106, 0x60, IAC, SE,                       // NOTIFY-LINESTATE
                 IAC, SB, COMPORT, 100, IAC, SE,                             // signature request
                 IAC, SB, COMPORT, 100, 's', 'e', 'r', '2', IAC, SE,         // signature
                 IAC, SB, COMPORT, 105, 8, IAC, SE,                          // SET-CONTROL acknowledged
                 IAC, SB, COMPORT, 108, IAC, SE,                             // FLOWCONTROL-SUSPEND
                 IAC, SB, COMPORT, 101, 0, 0, IAC, IAC, IAC, IAC, IAC, SE,   // 0xFF inside a value
                 IAC, SB, 24, 1, IAC, SE,                                    // another option's
                 IAC, IAC, 0x00, IAC, IAC};
  const Bytes data{'B', 1, 0x42, 0xFF, 0x00, 0xFF};
  for (const bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "one byte at a time" : "in one piece");
    ClientCodec c;
    const Fed f = bytewise ? FeedBytewise(c, in) : Feed(c, in);
    EXPECT_EQ(f.data, data);
    EXPECT_TRUE(f.reply.empty());
    EXPECT_EQ(c.ComPortMessages(), 8);
  }
}

TEST(Rfc2217Codec, OtherTelnetCommandsCarryNoData) {
  ClientCodec c;
  // NOP, data mark, go-ahead, are-you-there, a stray SE.
  const Fed f = Feed(c, {1, IAC, 241, 2, IAC, 242, IAC, 249, IAC, 246, IAC, SE, 3});
  EXPECT_EQ(f.data, (Bytes{1, 2, 3}));
}

TEST(Rfc2217Codec, SubnegotiationWithoutSeEndsAtTheNextCommand) {
  ClientCodec c;
  const Fed f = Feed(c, {IAC, SB, COMPORT, 107, 0x30, IAC, WILL, ECHO, 'x'});
  EXPECT_EQ(f.reply, (Bytes{IAC, DONT, ECHO}));
  EXPECT_EQ(f.data, (Bytes{'x'}));
  EXPECT_EQ(c.ComPortMessages(), 1);
}

TEST(Rfc2217Codec, EndlessSubnegotiationIsBoundedAndDataFlowsAfterIt) {
  ClientCodec c;
  Bytes in{IAC, SB, COMPORT, 100};
  in.insert(in.end(), 100000, 'a');
  in.insert(in.end(), {IAC, SE, 'z'});
  const Fed f = Feed(c, in);
  EXPECT_EQ(f.data, (Bytes{'z'}));
}

TEST(Rfc2217Codec, CommandsToTheServer) {
  struct Case {
    const char* what;
    Bytes got, want;
  } cases[] = {
      {"SET-BAUDRATE 19200", SetBaudrate(19200), {IAC, SB, COMPORT, 1, 0x00, 0x00, 0x4B, 0x00, IAC, SE}},
      {"SET-BAUDRATE with 0xFF bytes", SetBaudrate(0x00FF00FF),
       {IAC, SB, COMPORT, 1, 0x00, IAC, IAC, 0x00, IAC, IAC, IAC, SE}},
      {"SET-DATASIZE 8", SetDatasize(8), {IAC, SB, COMPORT, 2, 8, IAC, SE}},
      {"SET-PARITY NONE", SetParity(kParityNone), {IAC, SB, COMPORT, 3, 1, IAC, SE}},
      {"SET-STOPSIZE 1", SetStopsize(kStopsize1), {IAC, SB, COMPORT, 4, 1, IAC, SE}},
      {"SET-CONTROL no flow control", SetControl(kControlNoFlow), {IAC, SB, COMPORT, 5, 1, IAC, SE}},
      {"SET-CONTROL DTR on", SetControl(kControlDtrOn), {IAC, SB, COMPORT, 5, 8, IAC, SE}},
      {"SET-CONTROL DTR off", SetControl(kControlDtrOff), {IAC, SB, COMPORT, 5, 9, IAC, SE}},
      {"SET-CONTROL RTS on", SetControl(kControlRtsOn), {IAC, SB, COMPORT, 5, 11, IAC, SE}},
      {"SET-CONTROL RTS off", SetControl(kControlRtsOff), {IAC, SB, COMPORT, 5, 12, IAC, SE}},
      {"PURGE-DATA receive", PurgeData(kPurgeReceive), {IAC, SB, COMPORT, 12, 1, IAC, SE}},
      {"PURGE-DATA both", PurgeData(kPurgeBoth), {IAC, SB, COMPORT, 12, 3, IAC, SE}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.got, k.want);
  }
  Bytes settings;
  for (const Bytes& b : {cases[0].want, cases[2].want, cases[3].want, cases[4].want, cases[5].want})
    settings.insert(settings.end(), b.begin(), b.end());
  EXPECT_EQ(LineSettings19200_8N1(), settings);
}

TEST(Rfc2217Codec, DataEscaping) {
  Bytes out{7};
  const Bytes data{0x00, 0xFF, 0x41, 0xFF, 0xFF, 0xFE};
  EscapeData(data.data(), data.size(), out);
  EXPECT_EQ(out, (Bytes{7, 0x00, 0xFF, 0xFF, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
  // And back: every byte value survives the round trip.
  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
  Bytes wire;
  EscapeData(all.data(), all.size(), wire);
  ClientCodec c;
  EXPECT_EQ(FeedBytewise(c, wire).data, all);
}

}  // namespace
}  // namespace burnwell::rfc2217

namespace burnwell {
namespace {

TEST(NetworkAddress, WellFormed) {
  struct Case {
    const char* in;
    NetworkAddress::Scheme scheme;
    const char* host;
    uint16_t port;
    const char* text;
  } cases[] = {
      {"rfc2217://rack-3:4001", NetworkAddress::Rfc2217, "rack-3", 4001, "rfc2217://rack-3:4001"},
      {"RFC2217://127.0.0.1:1", NetworkAddress::Rfc2217, "127.0.0.1", 1, "rfc2217://127.0.0.1:1"},
      {"socket://lab.example.org:65535/", NetworkAddress::Raw, "lab.example.org", 65535,
       "socket://lab.example.org:65535"},
      {"rfc2217://[::1]:2217", NetworkAddress::Rfc2217, "::1", 2217, "rfc2217://[::1]:2217"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.in);
    std::string error;
    const auto a = ParseNetworkAddress(k.in, &error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->scheme, k.scheme);
    EXPECT_EQ(a->host, k.host);
    EXPECT_EQ(a->port, k.port);
    EXPECT_EQ(a->text(), k.text);
  }
}

TEST(NetworkAddress, MalformedAreRefusedWithAReason) {
  struct Case {
    const char* in;
    const char* reason;
  } cases[] = {
      {"rfc2217://rack-3", "no port"},          {"rfc2217://rack-3:", "no port"},
      {"rfc2217://:4001", "no host"},           {"rfc2217://rack-3:0", "outside 1..65535"},
      {"rfc2217://rack-3:65536", "outside 1..65535"}, {"rfc2217://rack-3:99999999999999", "outside 1..65535"},
      {"rfc2217://rack-3:40a1", "not a number"}, {"rfc2217://rack-3:-1", "not a number"},
      {"telnet://rack-3:23", "unknown scheme"}, {"tcp://rack-3:4001", "unknown scheme"},
      {"rfc2217://::1:4001", "brackets"},       {"rfc2217://[::1:4001", "unclosed"},
      {"rfc2217://[::1]", "no port"},           {"rfc2217://ra ck:4001", "host"},
      {"rfc2217://user@rack:4001", "host"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.in);
    EXPECT_TRUE(LooksLikeNetworkAddress(k.in));
    std::string error;
    EXPECT_FALSE(ParseNetworkAddress(k.in, &error));
    EXPECT_NE(error.find(k.reason), std::string::npos) << error;
  }
  for (const char* other : {"/dev/ttyUSB0", "virtual:R450", "1", "://x:1", "9p://x:1"})
    EXPECT_FALSE(LooksLikeNetworkAddress(other)) << other;
}

}  // namespace
}  // namespace burnwell
