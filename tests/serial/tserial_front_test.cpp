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
  std::optional<int> Drop() override { return dropCode; }
  void SetLine(ModemLine, bool) override {}
  void Send(const uint8_t*, size_t, bool) override {
    if (onSend) onSend();
  }
  int ReadByte(uint8_t&) override { return 0; }
  int RxWaiting() const override { return 0; }
  int TxWaiting() const override { return 0; }
  bool LinesSupported() const override { return lines; }

  std::optional<OpenFailure> failure;
  std::optional<int> dropCode;
  bool lines = true;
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
    serial->OnError = [this](TSerial& s) { errors.emplace_back(s.ErrorCode(), s.ErrorText()); };
  }
  void TearDown() override { serial->setEvents(nullptr); }
  void Serial1RxData() override {}
  void Serial1PortLost(const std::string& reason) override { lost.push_back(reason); }
  static void RunEvents() { QCoreApplication::processEvents(); }

  ScriptedConnection connection;
  std::unique_ptr<TSerial> serial;
  std::vector<std::pair<int, std::string>> errors;
  std::vector<std::string> lost;
};

TEST_F(TSerialFront, OpenFailureIsToldWithTheConnectionsCodeAndText) {
  struct Case {
    OpenFailure failure;
    std::string openErrorText;  // what goes with the port doctor's details
  };
  // Each failure built member by member: g++ 12 at -O3 takes the strings of
  // a nested brace initialiser for uninitialised (a false -Wmaybe-uninitialized).
  const auto failure = [](int code, const char* text, bool isSystemReason) {
    OpenFailure f;
    f.code = code;
    f.text = text;
    f.isSystemReason = isSystemReason;
    return f;
  };
  const Case cases[] = {
      {failure(2, "/dev/scripted: Permission denied", true), "/dev/scripted: Permission denied"},
      {failure(kPortNotFoundError, "connection refused", false), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.text);
    errors.clear();
    connection.failure = c.failure;
    serial->SetActive(true);
    EXPECT_FALSE(serial->Active());
    EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{c.failure.code, c.failure.text}}));
    EXPECT_EQ(serial->OpenErrorText(), c.openErrorText);
  }
  // A number that stands for nothing never reaches a connection.
  errors.clear();
  connection.opened.clear();
  serial->SetPort(0);
  serial->SetActive(true);
  EXPECT_TRUE(connection.opened.empty());
  EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{kPortNotFoundError, "port number 0 is outside 1..9"}}));
  EXPECT_EQ(serial->OpenErrorText(), "port number 0 is outside 1..9");
}

TEST_F(TSerialFront, ConnectionGetsTheLineAsSetAndAChangeReopensIt) {
  connection.lines = false;
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  EXPECT_EQ(connection.opened, std::vector<std::string>{"/dev/scripted"});
  EXPECT_EQ(connection.settings.baud, 19200);
  EXPECT_EQ(connection.settings.dataBits, DataBits::d8bit);
  EXPECT_EQ(connection.settings.txQueue, 1024);
  serial->SetBaudrate(9600);
  EXPECT_EQ(connection.closes, 1);
  EXPECT_EQ(connection.opened.size(), 2u);
  EXPECT_EQ(connection.settings.baud, 9600);
  serial->SetActive(false);
  connection.lines = true;
  EXPECT_FALSE(serial->ModemLinesSupported());  // as the port was when it closed
}

TEST_F(TSerialFront, LostPortIsClosedAtOnceAndReportedOnceFromTheEventLoop) {
  // A device or a network link gives an error code with the loss; the virtual
  // board tells the loss alone.
  struct Case {
    std::optional<int> dropCode;
  };
  for (const Case& c : {Case{kPortResourceError}, Case{std::nullopt}}) {
    SCOPED_TRACE(c.dropCode.has_value());
    errors.clear();
    lost.clear();
    connection.dropCode = c.dropCode;
    serial->SetActive(true);
    ASSERT_TRUE(serial->Active());
    connection.events->Lost("gone");
    connection.events->Lost("gone again");  // a closed port has nothing left to lose
    EXPECT_FALSE(serial->Active());
    if (c.dropCode)
      EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{kPortResourceError, "gone"}}));
    else
      EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(lost.empty());  // never inside the call that saw it
    RunEvents();
    EXPECT_EQ(lost, std::vector<std::string>{"gone"});
  }
}

TEST_F(TSerialFront, DeviceBrokenInsideASendClosesOnceTheSendHasReturned) {
  serial->SetActive(true);
  connection.dropCode = 4;
  connection.onSend = [this] {
    connection.events->Broken("write failed");
    connection.events->Broken("write failed");  // a vanished device's stream of errors
  };
  serial->SendByte('P');
  EXPECT_TRUE(serial->Active());
  EXPECT_TRUE(errors.empty());
  RunEvents();
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{4, "write failed"}}));
  RunEvents();
  EXPECT_EQ(lost, std::vector<std::string>{"write failed"});

  // Outside a call of the component's own it closes at once.
  errors.clear();
  serial->SetActive(true);
  connection.events->Broken("unplugged");
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace burnwell
