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
#include <cstdlib>
#include <string>
#include <vector>

#include "virtualboard/board_console.h"

namespace burnwell::vboard {
namespace {

using Bytes = std::vector<uint8_t>;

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

// The program under test, with its standard input and output on pipes.
class BoardSim {
 public:
  explicit BoardSim(std::vector<std::string> args) {
    const char* dir = std::getenv("BURNWELL_BINARY_DIR");
    const std::string exe = std::string(dir ? dir : ".") + "/burnwell-boardsim";
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~BoardSim() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int st = 0;
      ::waitpid(m_pid, &st, 0);
    }
    if (m_in >= 0) ::close(m_in);
    if (m_out >= 0) ::close(m_out);
  }
  std::string ReadLine(int ms = 5000) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      if (::read(m_out, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  void Command(const std::string& line) { ASSERT_EQ(::write(m_in, (line + "\n").data(), line.size() + 1), static_cast<ssize_t>(line.size() + 1)); }
  int Wait(int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (::waitpid(m_pid, &st, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      ::usleep(10'000);
    }
    return -2;
  }
  bool started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
};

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
  BoardSim sim({"--model", "R450"});
  ASSERT_TRUE(sim.started());
  const std::string path = sim.ReadLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  {
    Host host(path);
    ASSERT_GE(host.fd, 0);
    EXPECT_EQ(host.Read(2), (Bytes{'B', 3}));  // opening the terminal stands for the reset pulse
    host.Write({'P', 0x15});
    EXPECT_EQ(host.Read(5), (Bytes{'P', 'P', '0', '1', '8'}));
    sim.Command("fault model X");
    EXPECT_EQ(sim.ReadLine(), "ok");
    host.Write({0x14});
    EXPECT_EQ(host.Read(1), (Bytes{'X'}));
    sim.Command("reset");
    EXPECT_EQ(sim.ReadLine(), "ok");
    EXPECT_EQ(host.Read(2), (Bytes{'B', 3}));
  }
  ::usleep(100'000);  // the host has gone; the next one is greeted again
  {
    Host again(path);
    EXPECT_EQ(again.Read(2), (Bytes{'B', 3}));
  }
  sim.Command("quit");
  EXPECT_EQ(sim.ReadLine(), "bye");
  EXPECT_EQ(sim.Wait(), 0);
}

TEST(BoardSim, RefusesAnUnknownModel) {
  BoardSim sim({"--model", "R999"});
  ASSERT_TRUE(sim.started());
  EXPECT_EQ(sim.Wait(), 2);
}

}  // namespace
}  // namespace burnwell::vboard
