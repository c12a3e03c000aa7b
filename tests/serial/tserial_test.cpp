// TSerial against real pseudo-terminal pairs (the test holds the master side),
// against the virtual board, and against real hardware only when
// BURNWELL_TEST_PORT names a port.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "production/link_factory.h"
#include "serial/tserial.h"
#include "virtualboard/virtual_board.h"

namespace burnwell {
namespace {

using Bytes = std::vector<uint8_t>;

// Serial1 as the program makes it: every kind of port behind it.
std::unique_ptr<TSerial> ProgramSerial1(PortMap map) { return MakeSerial1WithLinks(std::move(map)).serial; }

// A pseudo-terminal whose slave the component opens by path.
class Pty {
 public:
  Pty() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    m_slave = ::ptsname(m_master);
  }
  ~Pty() { CloseMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return m_master >= 0 && !m_slave.empty(); }
  const std::string& slave() const { return m_slave; }
  int master() const { return m_master; }
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }
  void Write(const Bytes& b) { ASSERT_EQ(::write(m_master, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  // What the host sent, waiting up to `ms` for `want` bytes.
  Bytes Read(size_t want, int ms = 3000) {
    Bytes out;
    QElapsedTimer t;
    t.start();
    while (out.size() < want && t.elapsed() < ms) {
      QCoreApplication::processEvents();  // let Qt write what it queued
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
        uint8_t buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) out.insert(out.end(), buf, buf + n);
      }
    }
    return out;
  }

 private:
  int m_master = -1;
  std::string m_slave;
};

// Process events until `done` or a generous deadline.
bool Pump(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}
void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Events : BoardLinkEvents {
  explicit Events(TSerial& s) : s(s) { s.setEvents(this); }
  void bytesArrived() override {
    nested = nested || inside;
    inside = true;
    ++rxEvents;
    uint8_t b;
    while (s.ReadByte(b)) rx.push_back(b);
    if (onRx) onRx();
    inside = false;
  }
  void linkLost(const std::string& reason) override { lost.push_back(reason); }
  TSerial& s;
  Bytes rx;
  int rxEvents = 0;
  bool inside = false;
  bool nested = false;
  std::function<void()> onRx;
  std::vector<std::string> lost;
};

// Serial1 on port 1 = the pty's slave.
struct Fixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    PortMap map(nullptr, nullptr);
    map.SetOverride(1, pty.slave());
    serial = ProgramSerial1(map);
  }
  Pty pty;
  std::unique_ptr<TSerial> serial;
};

TEST_F(Fixture, OpensAt19200EightNoneOneAndCarriesEveryByteBothWays) {
  Events ev(*serial);
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  serial->SetModemLine(ModemLine::DTR, false);  // a pseudo-terminal has no DTR: nothing happens

  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  serial->SendString(all.data(), all.size());
  EXPECT_EQ(pty.Read(256), all);
  serial->SendByte(0x50);
  EXPECT_EQ(pty.Read(1), Bytes{0x50});

  pty.Write(all);
  ASSERT_TRUE(Pump([&] { return ev.rx.size() >= 256; }));
  EXPECT_EQ(ev.rx, all);
  EXPECT_FALSE(ev.nested);
  EXPECT_TRUE(serial->Active());
  EXPECT_TRUE(ev.lost.empty());
}

TEST_F(Fixture, ReadByteOnAnEmptyQueueReturnsAtOnce) {
  serial->SetActive(true);
  uint8_t b = 0x55;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(serial->ReadByte(b), 0);
  EXPECT_EQ(b, 0x55);
  EXPECT_LT(t.elapsed(), 1000);  // loose: a read never waits for data
}

TEST_F(Fixture, CloseCompletesQuicklyAndReopensOnAnotherPort) {
  Pty second;
  ASSERT_TRUE(second.ok());
  serial->Map().SetOverride(2, second.slave());
  serial->SetActive(true);
  serial->SetPort(1);  // the same number: stays open as it is
  EXPECT_TRUE(serial->Active());
  serial->SetPort(2);  // another number: closed and opened there
  ASSERT_TRUE(serial->Active());
  serial->SendByte('Z');
  EXPECT_EQ(second.Read(1), Bytes{'Z'});
  QElapsedTimer t;
  t.start();
  serial->SetActive(false);
  EXPECT_LT(t.elapsed(), 750);  // loose bound: closing does not wait for anything
  EXPECT_FALSE(serial->Active());
}

// The other side does not read: the terminal's buffer fills and the device
// takes no more. Sends still return at once (before, each waited up to 10 s
// for room); the bytes go out, in order, once the other side reads.
TEST_F(Fixture, SendsNeverWaitForTheDevice) {
  Events ev(*serial);
  serial->SetActive(true);
  Bytes all;
  QElapsedTimer t;
  t.start();
  for (int block = 0; block < 64; ++block) {
    Bytes b(1024);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((block * 7 + static_cast<int>(i)) & 0xFF);
    serial->SendString(b.data(), b.size());
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_LT(t.elapsed(), 1000);  // loose: 64 KB queued without waiting for the device
  const Bytes got = pty.Read(all.size(), 10000);
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all);
  EXPECT_TRUE(serial->Active()) << (ev.lost.empty() ? "" : ev.lost[0]);
}

TEST_F(Fixture, ClosedPortTakesNothingAndSaysNothing) {
  Events ev(*serial);
  uint8_t b = 0;
  serial->SendByte('P');
  serial->SetModemLine(ModemLine::DTR, true);
  EXPECT_EQ(serial->ReadByte(b), 0);
  EXPECT_FALSE(serial->Active());
  PumpFor(50);
  EXPECT_EQ(ev.rxEvents, 0);
  EXPECT_TRUE(ev.lost.empty());
  EXPECT_TRUE(pty.Read(1, 100).empty());
}

TEST_F(Fixture, OtherSideGoingAwayIsReportedOnceAndClosesThePort) {
  Events ev(*serial);
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  pty.CloseMaster();
  // A write to the gone device returns at once; its failure comes from the event loop.
  serial->SendString({'P', 0x13});
  EXPECT_TRUE(ev.lost.empty());
  ASSERT_TRUE(Pump([&] { return !ev.lost.empty(); }));
  EXPECT_FALSE(serial->Active());
  PumpFor(200);
  EXPECT_EQ(ev.lost.size(), 1u);  // once, not a flood
  serial->SendByte('P');          // the closed port takes nothing, nothing hangs
  EXPECT_FALSE(serial->Active());
}

TEST_F(Fixture, MissingDeviceLeavesThePortClosed) {
  serial->Map().SetOverride(3, "/dev/burnwell-no-such-device");
  serial->SetPort(3);
  serial->SetActive(true);
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(serial->OpenErrorText().rfind("/dev/burnwell-no-such-device: ", 0), 0u) << serial->OpenErrorText();
  serial->Map().SetOverride(4, "virtual:R999");
  serial->SetPort(4);
  serial->SetActive(true);
  EXPECT_FALSE(serial->Active());
  serial->SetPort(0);
  serial->SetActive(true);
  EXPECT_FALSE(serial->Active());
}

TEST_F(Fixture, SecondComponentCannotShareAnOpenPort) {
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  PortMap map(nullptr, nullptr);
  map.SetOverride(1, pty.slave());
  auto other = ProgramSerial1(map);
  other->SetActive(true);
  EXPECT_FALSE(other->Active());
  EXPECT_FALSE(other->OpenErrorText().empty());
}

TEST_F(Fixture, LinkNamesLikeByIdAreFollowedWhenThePortOpens) {
  // Links made as udev makes /dev/serial/by-id: one to the terminal, one
  // whose adapter is gone.
  const std::string dir = std::filesystem::temp_directory_path() / ("burnwell-byid-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string link = dir + "/usb-Test_Adapter_0001-if00-port0";
  const std::string gone = dir + "/usb-Test_Adapter_GONE-if00-port0";
  std::filesystem::create_symlink(pty.slave(), link);
  std::filesystem::create_symlink(dir + "/ttyUSB-burnwell-none", gone);

  serial->Map().SetOverride(2, link);
  serial->SetPort(2);
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active()) << serial->OpenErrorText();
  serial->SendByte(0x42);
  EXPECT_EQ(pty.Read(1), Bytes{0x42});
  // The device's lock is taken under its own name: the terminal's own path is busy now.
  auto other = ProgramSerial1(PortMap(nullptr, nullptr));
  other->Map().SetOverride(1, pty.slave());
  other->SetActive(true);
  EXPECT_FALSE(other->Active());

  serial->Map().SetOverride(3, gone);
  serial->SetPort(3);
  serial->SetActive(true);
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(serial->OpenErrorText(),
            gone + ": the link leads to " + dir + "/ttyUSB-burnwell-none, which does not exist");
  std::filesystem::remove_all(dir);
}

TEST_F(Fixture, ReceiveHandlerIsNeverReentered) {
  Events ev(*serial);
  serial->SetActive(true);
  int round = 0;
  ev.onRx = [&] {
    if (++round > 1) return;
    // While the handler runs (as if a message box were open), more bytes
    // arrive and the event loop turns.
    serial->SendByte('A');
    pty.Write({0x02, 0x03});
    PumpFor(100);
  };
  pty.Write({0x01});
  ASSERT_TRUE(Pump([&] { return ev.rx.size() >= 3; }));
  EXPECT_FALSE(ev.nested);
  EXPECT_GE(ev.rxEvents, 2);  // the later bytes came with an event of their own
  EXPECT_EQ(ev.rx, (Bytes{0x01, 0x02, 0x03}));
}

TEST(TSerialVirtual, VirtualBoardBehindThePortAnswersInTheEventLoop) {
  PortMap map(nullptr, nullptr);
  map.SetOverride(1, "virtual:R210");
  Serial1WithLinks made = MakeSerial1WithLinks(map);
  TSerial* serial = made.serial.get();
  VirtualBoardConnection& virtualPort = made.links->Virtual();
  EXPECT_EQ(serial->DeviceName(1), "virtual:R210");
  Events ev(*serial);
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active());
  ASSERT_NE(virtualPort.Board(), nullptr);
  EXPECT_EQ(virtualPort.Board()->Mode(), vboard::BoardMode::Reset);  // R210 runs with DTR low
  serial->SetModemLine(ModemLine::DTR, false);
  EXPECT_EQ(ev.rxEvents, 0);  // never from inside the call
  ASSERT_TRUE(Pump([&] { return ev.rx.size() >= 2; }));
  EXPECT_EQ(ev.rx, (Bytes{'B', 0}));
  ev.rx.clear();
  ev.onRx = [&] {
    if (ev.rx == Bytes{'P'}) serial->SendByte(0x15);
  };
  virtualPort.SetPacing(true);
  serial->SendByte('P');
  ASSERT_TRUE(Pump([&] { return ev.rx.size() >= 5; }));
  EXPECT_EQ(ev.rx, (Bytes{'P', 'P', '0', '1', '8'}));
  EXPECT_FALSE(ev.nested);
  serial->SetActive(false);
  EXPECT_FALSE(virtualPort.Board()->ResetLine());
}

// Real hardware: only when BURNWELL_TEST_PORT names a device with a board on it.
TEST(TSerialHardware, BoardIdentifiesItselfAfterAResetPulse) {
  const char* port = std::getenv("BURNWELL_TEST_PORT");
  if (!port || !*port) GTEST_SKIP() << "BURNWELL_TEST_PORT not set";
  PortMap map(nullptr, nullptr);
  map.SetOverride(1, port);
  auto serial = ProgramSerial1(map);
  Events ev(*serial);
  serial->SetActive(true);
  ASSERT_TRUE(serial->Active()) << serial->OpenErrorText();
  for (bool level : {true, false}) {  // whichever level the board runs at, one edge restarts it
    ev.rx.clear();
    serial->SetModemLine(ModemLine::DTR, !level);
    PumpFor(1000);
    serial->SetModemLine(ModemLine::DTR, level);
    if (Pump([&] { return ev.rx.size() >= 2; }, 2000)) break;
  }
  ASSERT_GE(ev.rx.size(), 2u);
  EXPECT_EQ(ev.rx[0], 'B');
  EXPECT_LE(ev.rx[1], 5);
}

}  // namespace
}  // namespace burnwell
