// Boards behind a real ser2net (Debian's package) on 127.0.0.1, serving a
// burnwell-boardsim pseudo-terminal: burnwell-cli programs, verifies and
// reads through it exactly as through the local terminal (the board's
// transcripts are the same), and a server that dies in the middle of a read
// is a lost port. Skipped when ser2net is not installed (tools/setup-deps
// installs it).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "presenters/controller.h"
#include "production/qt_host.h"
#include "tests/serial/scripted_server.h"
#include "tests/serial/ser2net_process.h"
#include "tests/support/cli_runner.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/virtualboard/boardsim_process.h"

namespace burnwell {
namespace {

using testing::BoardSimProcess;
using testing::CliResult;
using testing::ScriptedOperator;
using testing::ScriptedServer;
using testing::Ser2NetProcess;
using testing::TempDir;

// Program words 0..1 = 3412 7856 (masked to 14 bits by the 14-bit cores).
const char* const kHexFile = ":0400000012345678E8\r\n:00000001FF\r\n";

// burnwell-cli as built, with nothing on its standard input.
CliResult Cli(const std::string& home, const std::string& port, const std::string& args) {
  return testing::RunCommand("'" BURNWELL_CLI_PATH "' --home '" + home + "' --port '" + port + "' " + args +
                             " </dev/null");
}

// What was said, from the board's transcript: from the first host on, the
// events (notes) in order, and between two events the host's bytes and the
// board's bytes each joined into one line. Times are dropped, and so is the
// way the bytes were cut into reads and writes and how the two directions
// overlapped (the board may answer the first byte of a command while the
// rest is still on its way): that depends on the path, not on the exchange.
std::string Normalised(const std::string& transcript) {
  std::istringstream in(transcript);
  std::string text, host, board, line;
  const auto flush = [&] {
    if (!host.empty()) text += "H>" + host + "\n";
    if (!board.empty()) text += "B<" + board + "\n";
    host.clear();
    board.clear();
  };
  bool started = false;
  while (std::getline(in, line)) {
    const size_t time = line.find_first_not_of(' ');
    const size_t space = line.find(' ', time);
    if (space == std::string::npos) continue;
    const std::string rest = line.substr(space + 1);
    if (!started && rest != "-- host attached") continue;
    started = true;
    if (rest.rfind("H>", 0) == 0) {
      host += rest.substr(2);
    } else if (rest.rfind("B<", 0) == 0) {
      board += rest.substr(2);
    } else {
      flush();
      text += rest + "\n";
    }
  }
  flush();
  return text;
}

class ThroughSer2net : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Ser2NetProcess::Executable().empty())
      GTEST_SKIP() << "ser2net is not installed (tools/setup-deps installs it)";
    std::filesystem::copy_file(BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", home.file("chipinfo.cid"));
    home.write("in.hex", kHexFile);
  }
  // A fresh board on a pseudo-terminal, writing its transcript to `transcript`.
  std::unique_ptr<BoardSimProcess> Board(const std::string& transcript, std::string& pty,
                                         std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--model", "R340-S", "--transcript", home.file(transcript)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<BoardSimProcess>(BURNWELL_BOARDSIM, args);
    pty = sim->ReadLine();
    return sim;
  }
  // Waits until no host holds the board's terminal. ser2net closes the
  // device after its client has gone, at times only seconds later; a run
  // that starts meanwhile finds no board ("Reset failed"). Each run here
  // starts on a free board, so that both paths see the same exchange.
  bool WaitHostless(const std::string& transcript, int ms = 15000) {
    const auto count = [](const std::string& text, const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string text = home.read(transcript);
      if (count(text, "-- host attached") == count(text, "-- host detached")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static void Command(BoardSimProcess& sim, const std::string& line) {
    ASSERT_TRUE(sim.Command(line));
    ASSERT_EQ(sim.ReadLine(), "ok") << line;
  }

  TempDir home;
};

TEST_F(ThroughSer2net, ProgramVerifyAndReadGiveTheSameBoardTranscriptAsALocalTerminal) {
  struct Chip {
    const char* name;
    const char* id;
  } chips[] = {{"16F628A", "1060"}, {"18F452", "0420"}};
  std::string transcripts[2], reads[2];
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "through ser2net" : "local terminal");
    const std::string name = remote ? "remote" : "local";
    std::string pty;
    auto sim = Board(name + ".log", pty);
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
    std::unique_ptr<Ser2NetProcess> server;
    std::string port = pty;
    if (remote) {
      server = std::make_unique<Ser2NetProcess>(pty, home.str());
      ASSERT_TRUE(server->started()) << home.read("ser2net.log");
      port = "rfc2217://127.0.0.1:" + std::to_string(server->port());
    }
    for (const auto& chip : chips) {
      SCOPED_TRACE(chip.name);
      ASSERT_TRUE(WaitHostless(name + ".log"));
      Command(*sim, std::string("chip blank ") + chip.id);
      const std::string args = std::string("--chip ") + chip.name + " --yes ";
      const std::string log = name + ".log";
      CliResult r = Cli(home.str(), port, args + "program " + home.file("in.hex"));
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_NE(r.out.find("Programming complete"), std::string::npos) << r.out;
      ASSERT_TRUE(WaitHostless(log));
      r = Cli(home.str(), port, args + "verify " + home.file("in.hex"));
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_NE(r.out.find("Data verified"), std::string::npos) << r.out;
      ASSERT_TRUE(WaitHostless(log));
      r = Cli(home.str(), port, args + "read -o " + home.file(name + chip.name + ".hex"));
      EXPECT_EQ(r.exitCode, 0) << r.out;
      reads[remote] += home.read(name + chip.name + ".hex");
    }
    ASSERT_TRUE(WaitHostless(name + ".log"));
    server.reset();
    sim.reset();
    transcripts[remote] = Normalised(home.read(name + ".log"));
    if (const char* keep = std::getenv("BURNWELL_KEEP_TRANSCRIPTS"))
      std::filesystem::copy_file(home.file(name + ".log"), std::string(keep) + "/" + name + ".log",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_FALSE(transcripts[0].empty());
  EXPECT_NE(reads[0].find("1234"), std::string::npos);  // the programmed words read back
  EXPECT_EQ(reads[1], reads[0]);
  // Compared as text: a difference shows where it starts.
  EXPECT_TRUE(transcripts[1] == transcripts[0]) << "local:\n"
                                                << transcripts[0].substr(0, 2000) << "\nremote:\n"
                                                << transcripts[1].substr(0, 2000);
}

// Raw TCP carries the bytes but no reset: the user is told to reset by hand.
// The board identifies itself when the server opens its terminal.
TEST_F(ThroughSer2net, RawTcpReadsAndSaysThatThereIsNoResetLine) {
  std::string pty;
  auto sim = Board("raw.log", pty);
  Ser2NetProcess server(pty, home.str(), /*rfc2217=*/false);
  ASSERT_TRUE(server.started()) << home.read("ser2net.log");
  Command(*sim, "chip blank 1060");
  const CliResult r = Cli(home.str(), "socket://127.0.0.1:" + std::to_string(server.port()),
                          "--chip 16F628A --yes read -o " + home.file("raw.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("This port has no reset line (raw TCP): reset the board by hand."), std::string::npos)
      << r.out;
  EXPECT_NE(home.read("raw.hex").find(":00000001FF"), std::string::npos);
}

// One run mixes local and remote boards: an in-process virtual board, a
// board on a local terminal and one behind ser2net are programmed at once.
TEST_F(ThroughSer2net, OneRunMixesLocalAndRemoteBoards) {
  std::string localPty, remotePty;
  auto local = Board("mixed-local.log", localPty);
  auto remote = Board("mixed-remote.log", remotePty);
  Ser2NetProcess server(remotePty, home.str());
  ASSERT_TRUE(server.started()) << home.read("ser2net.log");
  Command(*local, "chip blank 1060");
  Command(*remote, "chip blank 1060");
  const std::string ports =
      "virtual," + localPty + ",rfc2217://127.0.0.1:" + std::to_string(server.port());
  const CliResult r = Cli(home.str(), ports, "--chip 16F628A --yes program " + home.file("in.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("boards: 3 passed, 0 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rfc2217://127.0.0.1:" + std::to_string(server.port()) + ": done"), std::string::npos)
      << r.out;
  // Both boards behind a terminal were driven by this run.
  for (const char* log : {"mixed-local.log", "mixed-remote.log"})
    EXPECT_NE(home.read(log).find("-- host attached"), std::string::npos) << log;
}

TEST_F(ThroughSer2net, ServerKilledInTheMiddleOfAReadIsALostPort) {
  std::string pty;
  auto sim = Board("kill.log", pty);
  Ser2NetProcess server(pty, home.str());
  ASSERT_TRUE(server.started()) << home.read("ser2net.log");
  Command(*sim, "chip blank 0E20");  // 16F877A: 8 K words, seconds at the line rate
  Command(*sim, "pace on");

  int argc = 0;
  QtHost host(argc, nullptr);
  ScriptedOperator op;
  host.SetPortOverride(1, "rfc2217://127.0.0.1:" + std::to_string(server.port()));
  Controller c(host.Link(), host.Clk(), op, home.str());
  host.Attach(&c);
  c.app().StartupPending = false;
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  const int index = c.chipList().FindChipCBText("16F877A");
  ASSERT_GE(index, 0);
  c.view().chipIndex = index;
  c.chipList().PreSelectChip();
  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  ASSERT_TRUE(host.RunUntil([&] { return c.view().statusText == "R340-S board connected"; }, 5000));

  const auto lost = [&] {
    int n = 0;
    for (const auto& m : op.messages) n += m.text.rfind("The connection to the programmer board was lost", 0) == 0;
    return n;
  };
  c.commands().ReadButtClick();
  ASSERT_TRUE(host.RunUntil([&] { return c.image().RomWords.size() >= 512; }, 20000));
  server.Kill();
  ASSERT_TRUE(host.RunUntil([&] { return !c.OperationRunning() && !c.Timer1Enabled(); }, 20000));
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_FALSE(host.Link().Active());
  EXPECT_EQ(c.view().comLabel, "COM x");
  EXPECT_EQ(lost(), 1);
  EXPECT_GE(c.image().RomWords.size(), 512u);  // what was read so far stays
  host.RunUntil([] { return false; }, 500);  // nothing keeps running
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_EQ(lost(), 1);
  host.Attach(nullptr);
}

// Addresses the CLI refuses: usage (exit 2), and no connection is made.
// A well-formed address that refuses is a port failure (exit 3).
TEST(NetworkCli, MalformedAddressesAreUsageErrorsAndSendNothing) {
  TempDir home;
  std::filesystem::copy_file(BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", home.file("chipinfo.cid"));
  ScriptedServer server;
  const std::string p = std::to_string(server.port());
  for (const std::string& bad : {std::string("rfc2217://127.0.0.1"), "rfc2217://127.0.0.1:" + p + "0000",
                                 std::string("rfc2217://127.0.0.1:0"), "telnet://127.0.0.1:" + p,
                                 "rfc2217://:" + p, std::string("socket://127.0.0.1:")}) {
    SCOPED_TRACE(bad);
    const CliResult r = Cli(home.str(), bad, "--chip 16F628A --yes read -o x.hex");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("unusable port"), std::string::npos) << r.out;
  }
  EXPECT_EQ(server.connections(), 0);

  uint16_t closed = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closed = probe.serverPort();
  }
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(closed);
  const CliResult r = Cli(home.str(), refused, "--chip 16F628A --yes read -o x.hex");
  EXPECT_EQ(r.exitCode, 3) << r.out;
  // The connection is made on the event loop: its refusal ends the port, with the reason.
  EXPECT_NE(r.out.find("The connection to the programmer board was lost (" + refused + ": Connection refused)"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace burnwell
