// burnwell-boardsim as a program: its terminal, the identification when a
// host opens it, commands on standard input; and the console commands alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/virtualboard/boardsim_process.h"
#include "virtualboard/board_console.h"

namespace burnwell::vboard {
namespace {

using Bytes = std::vector<uint8_t>;
using BoardSim = testing::BoardSimProcess;

TEST(BoardConsole, CommandsChangeTheBoard) {
  VirtualBoard b(0);
  struct Case {
    const char* line;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"status", true},
      {"fault silence 0B 2", true},
      {"fault silence any", true},
      {"fault silence 0B 0", false},
      {"fault reply 04 58", true},
      {"fault reply 04 zz", false},
      {"fault program 1F 0000", true},
      {"fault romflip 3", true},
      {"fault eepromflip 3 80", true},
      {"fault model X", true},
      {"fault model 07", true},
      {"fault cal C", true},
      {"fault cal Q", false},
      {"fault config0", true},
      {"fault debug", true},
      {"fault unsupported 16", true},
      {"fault nonsense", false},
      {"fault clear", true},
      {"pace on", true},
      {"pace maybe", false},
      {"model r560", true},
      {"model R999", false},
      {"chip cal 345A 0F60 3", true},
      {"chip cal", false},
      {"chip otp", true},
      {"remove", true},
      {"insert", true},
      {"reset", true},
      {"frobnicate", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunConsoleCommand(b, c.line).ok, c.ok);
  }
  EXPECT_TRUE(b.Pacing());
  EXPECT_EQ(b.Model(), 4);
  EXPECT_EQ(b.Chip().calibration, 0x345A);
  EXPECT_EQ(b.Chip().chipWord(), 0x0F63);
  EXPECT_FALSE(b.Chip().flash);
  EXPECT_TRUE(RunConsoleCommand(b, "quit").quit);
  EXPECT_NE(RunConsoleCommand(b, "status").reply.find("model R560"), std::string::npos);
}

TEST(BoardConsole, FaultsTakeEffect) {
  VirtualBoard b(0);
  b.SetResetLine(false);
  b.TakeAllOutput();
  ASSERT_TRUE(RunConsoleCommand(b, "fault model X").ok);
  b.Write({'P', 0x14});
  EXPECT_EQ(b.TakeAllOutput(), (Bytes{'P', 'X'}));
  ASSERT_TRUE(RunConsoleCommand(b, "remove").ok);
  EXPECT_FALSE(b.ChipPresent());
}

// A host on the terminal: raw, reads with a deadline.
struct Host {
  explicit Host(const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd, TCSANOW, &t);
    }
  }
  ~Host() {
    if (fd >= 0) ::close(fd);
  }
  Bytes Read(size_t want, int ms = 3000) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  void Write(const Bytes& b) { ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  int fd = -1;
};

TEST(BoardSim, ServesTheBoardOnAPseudoTerminal) {
  BoardSim sim(BURNWELL_BOARDSIM, {"--model", "R450"});
  ASSERT_TRUE(sim.started());
  const std::string path = sim.ReadLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  {
    Host host(path);
    ASSERT_GE(host.fd, 0);
    EXPECT_EQ(host.Read(2), (Bytes{'B', 3}));  // opening the terminal stands for the reset pulse
    host.Write({'P', 0x15});
    EXPECT_EQ(host.Read(5), (Bytes{'P', 'P', '0', '1', '8'}));
    ASSERT_TRUE(sim.Command("fault model X"));
    EXPECT_EQ(sim.ReadLine(), "ok");
    host.Write({0x14});
    EXPECT_EQ(host.Read(1), (Bytes{'X'}));
    ASSERT_TRUE(sim.Command("reset"));
    EXPECT_EQ(sim.ReadLine(), "ok");
    EXPECT_EQ(host.Read(2), (Bytes{'B', 3}));
  }
  ::usleep(100'000);  // the host has gone; the next one is greeted again
  {
    Host again(path);
    EXPECT_EQ(again.Read(2), (Bytes{'B', 3}));
  }
  ASSERT_TRUE(sim.Command("quit"));
  EXPECT_EQ(sim.ReadLine(), "bye");
  EXPECT_EQ(sim.Wait(), 0);
}

TEST(BoardSim, RefusesAnUnknownModel) {
  BoardSim sim(BURNWELL_BOARDSIM, {"--model", "R999"});
  ASSERT_TRUE(sim.started());
  EXPECT_EQ(sim.Wait(), 2);
}

}  // namespace
}  // namespace burnwell::vboard
