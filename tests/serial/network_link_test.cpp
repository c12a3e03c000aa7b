// The network link against a scripted RFC 2217 server of our own on
// 127.0.0.1: the negotiation, the line settings, the DTR commands of the
// reset line and the escaping of 0xFF, byte for byte, and the faults a
// local port shows (failed open, malformed address, lost connection,
// silence). Pseudo-terminals have no DTR: the reset line is checked here.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>
#include <fcntl.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presenters/controller.h"
#include "serial/network_link.h"
#include "production/qt_host.h"
#include "serial/rfc2217_codec.h"
#include "tests/serial/blackhole.h"
#include "tests/serial/scripted_server.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Blackhole;
using testing::ScriptedOperator;
using testing::StallMeter;
using testing::ScriptedServer;
using testing::TempDir;

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t ECHO = 1, SGA = 3, BINARY = 0, COMPORT = 44;
constexpr const char* kPortProblem = "There appears to be a problem accessing the COM Port";

// What ser2net offers on connect.
const Bytes kServerOffers{IAC, WILL, ECHO, IAC, DO, ECHO, IAC, WILL, SGA, IAC, DONT, SGA,
                          IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, COMPORT};
const Bytes kGreeting{IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, COMPORT};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char h[4];
  for (uint8_t v : b) {
    std::snprintf(h, sizeof h, "%02X ", v);
    s += h;
  }
  return s;
}

class OverNetwork : public ::testing::Test {
 protected:
  void Use(const std::string& address) {
    host.SetPortOverride(1, address);
    c = std::make_unique<Controller>(host.Link(), host.Clk(), op, home.str());
    host.Attach(c.get());
    c->app().StartupPending = false;
  }
  void TearDown() override {
    host.Attach(nullptr);
    host.Link().SetActive(false);
  }
  std::string At(const ScriptedServer& s, const char* scheme = "rfc2217") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(s.port());
  }
  bool Pump(const std::function<bool()>& done, int ms = 3000) { return host.RunUntil(done, ms); }
  // The link connects on the event loop: run it until the server has `count` bytes.
  bool Received(ScriptedServer& server, size_t count) {
    return Pump([&] { return server.received().size() >= count; });
  }
  bool Connected() { return Pump([&] { return !host.Link().Connecting(); }) && host.Link().Active(); }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& m : op.messages) n += m.text.rfind(prefix, 0) == 0;
    return n;
  }
  // What the link sent on opening: the greeting, the refusal of ECHO both
  // ways, 19200 8N1 without flow control, DTR and RTS raised.
  static Bytes OpeningBytes() {
    return Cat({kGreeting, {IAC, DONT, ECHO, IAC, WONT, ECHO}, rfc2217::LineSettings19200_8N1(),
                rfc2217::SetControl(8), rfc2217::SetControl(11)});
  }

  TempDir home;
  int argc = 0;
  QtHost host{argc, nullptr};
  ScriptedOperator op;
  std::unique_ptr<Controller> c;
};

TEST_F(OverNetwork, OpeningNegotiatesAndSetsTheLineByteForByte) {
  ScriptedServer server(kServerOffers);
  Use(At(server));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  EXPECT_EQ(c->view().comLabel, "COM 1");
  EXPECT_EQ(host.Link().DeviceName(1), At(server));
  EXPECT_EQ(host.Link().MissingResetLine(), "");
  const Bytes want = OpeningBytes();
  ASSERT_TRUE(Received(server, want.size())) << Hex(server.received());
  EXPECT_EQ(Hex(server.received()), Hex(want));

  // Closing drops what is queued and lowers both lines.
  server.clearReceived();
  host.Link().SetActive(false);
  const Bytes closing = Cat({rfc2217::PurgeData(3), rfc2217::SetControl(9), rfc2217::SetControl(12)});
  ASSERT_TRUE(Received(server, closing.size()));
  EXPECT_EQ(Hex(server.received()), Hex(closing));
}

// The reset pulse is DTR through SET-CONTROL; which level resets the board
// is the program's setting, as on a local port. No answer is awaited.
TEST_F(OverNetwork, ResetPulseIsSentAsSetControlInEitherPolarity) {
  ScriptedServer server(kServerOffers);
  Use(At(server));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  ASSERT_TRUE(Received(server, OpeningBytes().size()));
  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "positive" : "negative");
    server.clearReceived();
    c->app().ResetIdleLevel = idle;
    c->ports().SetProgrammerReset(!idle);
    c->ports().SetProgrammerReset(idle);
    const Bytes want = idle ? Cat({rfc2217::SetControl(9), rfc2217::SetControl(8)})
                            : Cat({rfc2217::SetControl(8), rfc2217::SetControl(9)});
    ASSERT_TRUE(Received(server, want.size()));
    EXPECT_EQ(Hex(server.received()), Hex(want));
  }
  EXPECT_EQ(op.messages.size(), 0u);
}

TEST_F(OverNetwork, DataBytesFFAreEscapedBothWays) {
  ScriptedServer server(kServerOffers);
  Use(At(server));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  ASSERT_TRUE(Received(server, OpeningBytes().size()));
  server.clearReceived();
  host.Link().SendString({0x00, 0xFF, 0x41, 0xFF, 0xFF});
  ASSERT_TRUE(Received(server, 8));
  EXPECT_EQ(Hex(server.received()), Hex({0x00, 0xFF, 0xFF, 0x41, 0xFF, 0xFF, 0xFF, 0xFF}));

  // From the server: data with acknowledgements and notifications in between.
  host.Attach(nullptr);
  host.Link().setEvents(nullptr);
  server.send({IAC, IAC, IAC, SB, COMPORT, 101, 0, 0, 0x4B, 0, IAC, SE, 0x42, IAC, SB, COMPORT, 107, 0x30, IAC, SE,
               IAC, SB, COMPORT, 106, 0x60, IAC, SE, IAC, IAC});
  Bytes got;
  ASSERT_TRUE(Pump([&] {
    uint8_t b;
    while (host.Link().ReadByte(b) == 1) got.push_back(b);
    return got.size() >= 3;
  }));
  EXPECT_EQ(Hex(got), Hex({0xFF, 0x42, 0xFF}));
}

TEST_F(OverNetwork, RawTcpSendsBytesAsTheyAreAndTellsTheUserToResetByHand) {
  ScriptedServer server;
  Use(At(server, "socket"));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  host.Link().SendString({0xFF, 0x01});
  ASSERT_TRUE(Received(server, 2));
  EXPECT_EQ(Hex(server.received()), Hex({0xFF, 0x01}));  // no negotiation, no escaping
  EXPECT_EQ(host.Link().MissingResetLine(), "This port has no reset line (raw TCP): reset the board by hand.");

  // A reset is needed: the user is told, once per pulse, and nothing goes out.
  c->ports().ResetProgrammer();
  EXPECT_EQ(Count("This port has no reset line (raw TCP): reset the board by hand."), 1);
  // The board, reset by hand, identifies itself.
  server.send({'B', 1});
  ASSERT_TRUE(Pump([&] { return c->view().statusText == "R340-S board connected"; }));
  Pump([] { return false; }, 100);
  EXPECT_EQ(server.received().size(), 2u);
}

TEST_F(OverNetwork, ServerRefusingComPortControlLeavesNoResetLine) {
  ScriptedServer server({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DONT, COMPORT});
  Use(At(server));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  EXPECT_EQ(host.Link().MissingResetLine(), "");  // not known before the server has answered
  ASSERT_TRUE(Connected());
  EXPECT_EQ(host.Link().MissingResetLine(),
            "This port has no reset line (the server refused line control): reset the board by hand.");
  host.Link().SendByte('P');
  ASSERT_TRUE(Received(server, kGreeting.size() + 1));
  EXPECT_EQ(Hex(server.received()), Hex(Cat({kGreeting, {'P'}})));  // no line commands at all
}

TEST_F(OverNetwork, FailedOpensGiveThePortMessageAndSendNothing) {
  ScriptedServer server(kServerOffers);
  const std::string p = std::to_string(server.port());
  const std::vector<std::string> addresses = {
      "rfc2217://127.0.0.1",                               // no port
      "rfc2217://127.0.0.1:" + p + "0000",                 // out of range
      "rfc2217://127.0.0.1:0",
      "telnet://127.0.0.1:" + p,                           // unknown scheme
      "rfc2217://:" + p,                                   // no host
  };
  Use(addresses[0]);
  for (const auto& a : addresses) {
    SCOPED_TRACE(a);
    op.messages.clear();
    host.SetPortOverride(1, a);
    EXPECT_FALSE(c->ports().ActivateSerialPort(1));
    EXPECT_EQ(op.lastMessage(), kPortProblem);
    EXPECT_FALSE(host.Link().Active());
    EXPECT_EQ(c->view().comLabel, "COM x");
    EXPECT_FALSE(c->OperationRunning());
  }
  EXPECT_EQ(server.connections(), 0);
}

// A refusal comes once the open has returned: the port is lost, with the
// reason, and the wait for the board ends with it.
TEST_F(OverNetwork, RefusedConnectionIsReportedAsALostPortWithTheReason) {
  uint16_t closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  const std::string address = "rfc2217://127.0.0.1:" + std::to_string(closedPort);
  Use(address);
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  c->ports().ResetProgrammer();
  ASSERT_TRUE(Pump([&] { return !c->OperationRunning() && !c->Timer1Enabled() && !op.messages.empty(); }));
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.lastMessage().rfind("The connection to the programmer board was lost (" + address + ": ", 0), 0u)
      << op.lastMessage();
  EXPECT_FALSE(host.Link().Active());
  EXPECT_EQ(c->view().comLabel, "COM x");
  ASSERT_TRUE(c->lastOutcome());
  EXPECT_EQ(c->lastOutcome()->kind, OutcomeKind::PortError);
}

TEST_F(OverNetwork, ConnectionThatNeverCompletesFailsAfterTheTimeLimit) {
  Blackhole hole;
  ASSERT_NE(hole.port(), 0);
  NetworkLink link({NetworkAddress::Rfc2217, "127.0.0.1", hole.port()});
  link.SetActive(true);
  Pump([&] { return !link.Active(); }, 5000);
  EXPECT_FALSE(link.Active());
  EXPECT_NE(link.OpenError().find("within 3 s"), std::string::npos) << link.OpenError();
}

// The port dialog switches to a board whose address does not answer: the
// event loop goes on (the window repaints) while the connection is tried.
TEST_F(OverNetwork, EventLoopRunsWhileAnUnreachableBoardIsConnected) {
  Blackhole hole;
  ASSERT_NE(hole.port(), 0);
  Use(hole.address());
  op.dialogResults.push_back({"port", true});
  op.onDialog = [&](const std::string&) { c->ports().dialog().text = "1"; };
  StallMeter meter;
  QElapsedTimer took;
  took.start();
  QTimer::singleShot(20, [&] { c->ports().Port1Click(); });
  ASSERT_TRUE(Pump([&] { return took.elapsed() > 100 && !op.messages.empty() && !c->OperationRunning() &&
                                !c->Timer1Enabled(); },
                   10000));
  const long long stall = meter.longestMs();
  std::printf("longest event-loop stall while connecting to an unreachable board: %lld ms (attempt ended after %lld ms)\n",
              stall, static_cast<long long>(took.elapsed()));
  RecordProperty("longest_stall_ms", static_cast<int>(stall));
  EXPECT_LT(stall, 500);
  EXPECT_FALSE(host.Link().Active());
  EXPECT_EQ(c->view().comLabel, "COM x");
  // One message: the time limit, not a failed reset before it.
  ASSERT_EQ(op.messages.size(), 1u) << op.lastMessage();
  EXPECT_NE(op.lastMessage().find("no connection to " + hole.address() + " within 3 s"), std::string::npos)
      << op.lastMessage();
}

// Cancel while the board's address does not answer gives the attempt up at
// once: the port is closed, the program idle, and nothing is reported later.
TEST_F(OverNetwork, CancelWhileConnectingGivesTheAttemptUp) {
  Blackhole hole;
  ASSERT_NE(hole.port(), 0);
  Use(hole.address());
  op.dialogResults.push_back({"port", true});
  op.onDialog = [&](const std::string&) { c->ports().dialog().text = "1"; };
  c->ports().Port1Click();
  EXPECT_TRUE(host.Link().Connecting());
  EXPECT_TRUE(c->OperationRunning() || c->Timer1Enabled());
  Pump([] { return false; }, 200);
  c->commands().CanButtClick();
  EXPECT_FALSE(host.Link().Active());
  EXPECT_FALSE(c->OperationRunning());
  EXPECT_FALSE(c->Timer1Enabled());
  EXPECT_EQ(c->view().comLabel, "COM x");
  EXPECT_EQ(c->view().statusText, "Ready");
  // Past the time limit: no loss, no failed reset.
  Pump([] { return false; }, NetworkLink::kConnectLimitMs + 200);
  EXPECT_TRUE(op.messages.empty()) << op.lastMessage();
  EXPECT_FALSE(c->OperationRunning());
}

TEST_F(OverNetwork, ServerGoingAwayIsALostPortReportedOnce) {
  ScriptedServer server(kServerOffers);
  Use(At(server));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  server.send({'B', 1});  // the board's identification, then the server is gone
  server.hangUp();
  ASSERT_TRUE(Pump([&] { return Count("The connection to the programmer board was lost") > 0; }));
  EXPECT_EQ(c->view().statusText, "Ready");
  EXPECT_FALSE(host.Link().Active());
  EXPECT_EQ(c->view().comLabel, "COM x");
  Pump([] { return false; }, 300);
  EXPECT_EQ(Count("The connection to the programmer board was lost"), 1);
  EXPECT_FALSE(c->OperationRunning());
  // Turn Serial On connects again.
  c->ports().SerialOff1Click();
  EXPECT_TRUE(host.Link().Active());
  EXPECT_TRUE(Pump([&] { return server.connections() == 2; }));
}

// At the link itself: what arrived before the break is offered to the
// receive handler first, then the loss is reported, once.
TEST_F(OverNetwork, LinkOffersTheLastBytesBeforeReportingTheLossOnce) {
  struct Recorder : BoardLinkEvents {
    NetworkLink* link = nullptr;
    std::vector<std::string> events;
    void bytesArrived() override {
      std::string s = "data";
      uint8_t b;
      while (link->ReadByte(b) == 1) s += " " + std::to_string(b);
      events.push_back(s);
    }
    void linkLost(const std::string&) override { events.push_back("lost"); }
  } rec;
  ScriptedServer server(kServerOffers);
  NetworkLink link({NetworkAddress::Rfc2217, "127.0.0.1", server.port()});
  rec.link = &link;
  link.setEvents(&rec);
  link.SetActive(true);
  // The bytes are the board's only once the server has answered the
  // negotiation; a break before that is a failed open.
  ASSERT_TRUE(Pump([&] { return !link.Connecting(); }));
  ASSERT_TRUE(link.Active()) << link.OpenError();
  server.send({'B', 1, IAC, IAC});
  server.hangUp();
  ASSERT_TRUE(Pump([&] { return !rec.events.empty() && rec.events.back() == "lost"; }));
  Pump([] { return false; }, 200);
  std::string all;
  for (const auto& e : rec.events) all += e + ";";
  EXPECT_EQ(all, "data 66 1 255;lost;");
  EXPECT_FALSE(link.Active());
}

TEST_F(OverNetwork, StalledConnectionFallsToTheWatchdog) {
  ScriptedServer server(kServerOffers);  // answers the negotiation, then nothing
  Use(At(server));
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  c->commands().Version1Click();
  ASSERT_TRUE(Pump([&] { return !c->OperationRunning() && !c->Timer1Enabled(); }, 20000));
  EXPECT_EQ(Count("The board is not responding"), 1);
  EXPECT_TRUE(host.Link().Active());
}

}  // namespace
}  // namespace burnwell
