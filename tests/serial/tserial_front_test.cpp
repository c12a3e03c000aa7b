// TSerial's own part over a scripted connection: what it tells, and when, when
// a port cannot be opened, is lost or breaks inside a send, and what it hands
// the connection.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serial/port_connection.h"
#include "serial/tserial.h"

namespace burnwell {
namespace {

struct ScriptedConnection : PortConnection {
  bool Open(const PortTarget& target, int, Events& e, OpenFailure& f) override {
    opened.push_back(target.text());
    events = &e;
    if (failure) {
      f = *failure;
      return false;
    }
    return true;
  }
  void Start(const LineSettings& s) override { settings = s; }
  void Close() override { ++closes; }
  void Drop() override { ++drops; }
  void SetLine(ModemLine, bool) override {}
  void Send(const uint8_t* data, size_t size) override {
    sent.insert(sent.end(), data, data + size);
    if (onSend) onSend();
  }
  int ReadByte(uint8_t&) override { return 0; }
  int RxWaiting() const override { return 0; }
  bool LinesSupported() const override { return true; }

  std::optional<OpenFailure> failure;
  int drops = 0;
  std::vector<uint8_t> sent;
  std::function<void()> onSend;
  Events* events = nullptr;
  std::vector<std::string> opened;
  LineSettings settings;
  int closes = 0;
};

struct ScriptedConnector : PortConnector {
  explicit ScriptedConnector(ScriptedConnection& c) : connection(c) {}
  PortConnection& ConnectionFor(const PortTarget&) override { return connection; }
  ScriptedConnection& connection;
};

struct TSerialFront : ::testing::Test, BoardLinkEvents {
  void SetUp() override {
    PortMap map(nullptr, nullptr);
    map.SetOverride(1, "/dev/scripted");
    serial = MakeSerial1(std::move(map), std::make_unique<ScriptedConnector>(connection));
    serial->setEvents(this);
  }
  void TearDown() override { serial->setEvents(nullptr); }
  void bytesArrived() override {}
  void linkLost(const std::string& reason) override { lost.push_back(reason); }
  static void RunEvents() { QCoreApplication::processEvents(); }

  ScriptedConnection connection;
  std::unique_ptr<TSerial> serial;
  std::vector<std::string> lost;
};

TEST_F(TSerialFront, OpenFailureKeepsTheSystemsReasonForTheDetails) {
  struct Case {
    OpenFailure failure;
    std::string openErrorText;  // what goes with the port doctor's details
  };
  // Each failure built member by member: g++ 12 at -O3 takes the strings of
  // a nested brace initialiser for uninitialised (a false -Wmaybe-uninitialized).
  const auto failure = [](const char* text, bool isSystemReason) {
    OpenFailure f;
    f.text = text;
    f.isSystemReason = isSystemReason;
    return f;
  };
  const Case cases[] = {
      {failure("/dev/scripted: Permission denied", true), "/dev/scripted: Permission denied"},
      {failure("connection refused", false), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.text);
    connection.failure = c.failure;
    serial->SetActive(true);
    EXPECT_FALSE(serial->Active());
    EXPECT_EQ(serial->OpenErrorText(), c.openErrorText);
  }
  // A number that stands for nothing never reaches a connection.
  connection.opened.clear();
  serial->SetPort(0);
  serial->SetActive(true);
  EXPECT_TRUE(connection.opened.empty());
  EXPECT_EQ(serial->OpenErrorText(), "port number 0 is outside 1..9");
  EXPECT_TRUE(lost.empty());
}

TEST_F(TSerialFront, ConnectionGetsTheBoardsLineAndTheBytesAsSent) {
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  EXPECT_EQ(connection.opened, std::vector<std::string>{"/dev/scripted"});
  EXPECT_EQ(connection.settings.baud, 19200);
  EXPECT_EQ(connection.settings.dataBits, DataBits::d8bit);
  EXPECT_EQ(connection.settings.parity, Parity::paNone);
  EXPECT_EQ(connection.settings.stopBits, StopBits::st1bit);
  EXPECT_EQ(connection.settings.flow, FlowMode::fcNone);
  serial->SendString({'P', 0x13});
  serial->SendByte(0x01);
  EXPECT_EQ(connection.sent, (std::vector<uint8_t>{'P', 0x13, 0x01}));
  // Another number reopens the port; a closed port takes nothing.
  serial->Map().SetOverride(2, "/dev/other");
  serial->SetPort(2);
  EXPECT_EQ(connection.closes, 1);
  EXPECT_EQ(connection.opened, (std::vector<std::string>{"/dev/scripted", "/dev/other"}));
  serial->SetActive(false);
  serial->SendByte(0x02);
  uint8_t b = 0;
  EXPECT_EQ(serial->ReadByte(b), 0);
  EXPECT_EQ(connection.sent.size(), 3u);
}

TEST_F(TSerialFront, LostPortIsClosedAtOnceAndReportedOnceFromTheEventLoop) {
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  connection.events->Lost("gone");
  connection.events->Lost("gone again");  // a closed port has nothing left to lose
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(connection.drops, 1);
  EXPECT_TRUE(lost.empty());  // never inside the call that saw it
  RunEvents();
  EXPECT_EQ(lost, std::vector<std::string>{"gone"});
  // Each open is lost at most once.
  serial->SetActive(true);
  connection.events->Lost("gone once more");
  RunEvents();
  EXPECT_EQ(lost, (std::vector<std::string>{"gone", "gone once more"}));
}

TEST_F(TSerialFront, DeviceBrokenInsideASendClosesOnceTheSendHasReturned) {
  serial->SetActive(true);
  connection.onSend = [this] {
    connection.events->Broken("write failed");
    connection.events->Broken("write failed");  // a vanished device's stream of errors
  };
  serial->SendByte('P');
  EXPECT_TRUE(serial->Active());
  EXPECT_EQ(connection.drops, 0);
  RunEvents();
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(connection.drops, 1);
  RunEvents();
  EXPECT_EQ(lost, std::vector<std::string>{"write failed"});

  // Outside a call of the component's own it closes at once.
  connection.onSend = nullptr;
  serial->SetActive(true);
  connection.events->Broken("unplugged");
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(connection.drops, 2);
}

}  // namespace
}  // namespace burnwell
