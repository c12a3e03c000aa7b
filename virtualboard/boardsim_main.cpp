// burnwell-boardsim: the virtual board served on a pseudo-terminal, for trying
// the program (or burnwell-cli) without hardware:
//
//   burnwell-boardsim [--model NAME] [--pace] [--noise P[:SEED]] [--transcript FILE] [--link PATH]
//   BURNWELL_PORT1=/dev/pts/N burnwell            (the path printed first)
//
// The first line on standard output is the terminal's path. Commands come on
// standard input, one per line (help lists them). A pseudo-terminal has no
// DTR line, so the board identifies itself whenever a host opens the
// terminal: while no host holds the terminal open, the master side reports a
// hang-up; when that stops, a host has opened it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "virtualboard/board_console.h"
#include "virtualboard/virtual_board.h"

namespace {

using burnwell::vboard::Micros;
using burnwell::vboard::VirtualBoard;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

Micros MonotonicMicros() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

int Usage() {
  std::fprintf(stderr,
               "usage: burnwell-boardsim [--model R210|R340-S|R340-T|R450|R560|R670] [--pace]\n"
               "                         [--noise P[:SEED]] [--transcript FILE] [--link PATH]\n");
  return 2;
}

// True while no host holds the slave side open (the master then sees a hang-up).
bool Hostless(int master) {
  pollfd p{master, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Options {
  int model = 1;
  bool pace = false;
  double noise = 0;        // --noise P[:SEED]: a bit flipped in a byte with probability P, either way
  uint64_t noiseSeed = 1;
  std::string transcriptPath;
  std::string linkPath;
};

// Nothing when the command line is not understood.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) {
      o.model = burnwell::vboard::ModelFromName(argv[++i]);
      if (o.model < 0) return std::nullopt;
    } else if (a == "--pace") {
      o.pace = true;
    } else if (a == "--noise" && i + 1 < argc) {
      const std::string v = argv[++i];
      const size_t colon = v.find(':');
      if (!burnwell::vboard::ParseNoise(v.substr(0, colon), colon == std::string::npos ? "" : v.substr(colon + 1),
                                        o.noise, o.noiseSeed))
        return std::nullopt;
    } else if (a == "--transcript" && i + 1 < argc) {
      o.transcriptPath = argv[++i];
    } else if (a == "--link" && i + 1 < argc) {
      o.linkPath = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// The pseudo-terminal's master side, raw, and the path of its slave side; -1
// when there is none to be had.
int OpenTerminal(std::string& slave) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("burnwell-boardsim: pseudo-terminal");
    return -1;
  }
  slave = ::ptsname(master);
  // The master reports a hang-up only once the slave side has been opened
  // and closed: do that once, so that "nobody there" looks the same before
  // the first host as after it. (Keeping it open would hide every host.)
  if (const int probe = ::open(slave.c_str(), O_RDWR | O_NOCTTY); probe >= 0) ::close(probe);
  // Raw from the start, so that nothing is translated before the host sets
  // its own line settings.
  termios tio{};
  if (::tcgetattr(master, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B19200);
    ::tcsetattr(master, TCSANOW, &tio);
  }
  return master;
}

void LinkTerminal(const std::string& slave, const std::string& linkPath) {
  ::unlink(linkPath.c_str());
  if (::symlink(slave.c_str(), linkPath.c_str()) != 0) std::perror("burnwell-boardsim: --link");
}

void InstallSignalHandlers() {
  ::signal(SIGINT, OnSignal);
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGPIPE, SIG_IGN);
}

void SetUpBoard(VirtualBoard& board, bool pace) {
  board.SetTimeSource(MonotonicMicros);
  board.SetPacing(pace);
  board.SetTranscriptKept(false);
  // A host that has just opened the terminal is still setting it up: give it
  // time before the identification arrives.
  board.Timings().boot = 50'000;
}

// Streams the board's transcript into `transcript`, opened on `path`; false
// when the file cannot be written.
bool StreamTranscript(VirtualBoard& board, std::ofstream& transcript, const std::string& path) {
  transcript.open(path, std::ios::out | std::ios::trunc);
  if (!transcript) {
    std::fprintf(stderr, "burnwell-boardsim: cannot write %s\n", path.c_str());
    return false;
  }
  board.SetTranscriptSink([out = &transcript](const burnwell::vboard::TranscriptEntry& e) {
    *out << VirtualBoard::FormatEntry(e) << '\n';
    out->flush();
  });
  return true;
}

// The serve loop: bytes between the terminal and the board, and console
// commands from standard input, until a signal or a command ends it.
class Server {
 public:
  Server(int master, VirtualBoard& board) : m_master(master), m_board(board) {}
  void Run();

 private:
  void FollowHost();
  void SendDue();
  int PollTimeout() const;
  void ReadHost();
  void ReadConsole();

  int m_master;
  VirtualBoard& m_board;
  bool m_hostAttached = false;
  bool m_stdinOpen = true;
  std::string m_pending;  // a partial command line
};

void Server::Run() {
  while (!g_stop) {
    FollowHost();
    if (m_hostAttached) SendDue();

    // Wait for the host, a command, the next paced byte, or the next look
    // for a host coming or going (the hang-up is level-triggered, so the
    // master is watched only while a host holds the terminal).
    pollfd fds[2];
    nfds_t n = 0;
    if (m_stdinOpen) fds[n++] = {STDIN_FILENO, POLLIN, 0};
    const nfds_t masterIndex = n;
    if (m_hostAttached) fds[n++] = {m_master, POLLIN, 0};
    if (::poll(fds, n, PollTimeout()) < 0) {
      if (errno == EINTR) continue;
      std::perror("burnwell-boardsim: poll");
      break;
    }
    if (m_hostAttached && (fds[masterIndex].revents & POLLIN)) ReadHost();
    if (m_stdinOpen && (fds[0].revents & (POLLIN | POLLHUP))) ReadConsole();
  }
}

// A host that opens the terminal gets the board's identification; one that
// closes it leaves nothing queued for the next.
void Server::FollowHost() {
  const bool hostless = Hostless(m_master);
  if (hostless && m_hostAttached) {
    m_hostAttached = false;
    m_board.Note("host detached");
    m_board.DropOutput();
  } else if (!hostless && !m_hostAttached) {
    m_hostAttached = true;
    m_board.HostAttached();
  }
}

void Server::SendDue() {
  const auto due = m_board.TakeOutput(MonotonicMicros());
  if (!due.empty() && !WriteAll(m_master, due)) m_board.DropOutput();
}

// Milliseconds until the next paced byte is due, at most 20 while a host is
// there; 5 between looks for a host otherwise.
int Server::PollTimeout() const {
  if (!m_hostAttached) return 5;
  const Micros next = m_board.NextOutputTime();
  if (next == burnwell::vboard::kNever) return 20;
  const Micros wait = next - MonotonicMicros();
  return wait <= 0 ? 0 : static_cast<int>(std::min<Micros>(20, (wait + 999) / 1000));
}

void Server::ReadHost() {
  uint8_t buf[4096];
  const ssize_t got = ::read(m_master, buf, sizeof buf);
  if (got > 0) m_board.Write(buf, static_cast<size_t>(got));
}

void Server::ReadConsole() {
  char buf[1024];
  const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
  if (got <= 0) {
    m_stdinOpen = false;  // keep serving; stop with a signal
    return;
  }
  m_pending.append(buf, static_cast<size_t>(got));
  for (size_t nl; (nl = m_pending.find('\n')) != std::string::npos;) {
    const std::string line = m_pending.substr(0, nl);
    m_pending.erase(0, nl + 1);
    const auto r = burnwell::vboard::RunConsoleCommand(m_board, line);
    if (!r.reply.empty()) std::cout << r.reply << std::endl;
    if (r.quit) g_stop = 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) return Usage();

  std::string slave;
  const int master = OpenTerminal(slave);
  if (master < 0) return 1;
  if (!options->linkPath.empty()) LinkTerminal(slave, options->linkPath);
  InstallSignalHandlers();

  VirtualBoard board(options->model);
  SetUpBoard(board, options->pace);
  std::ofstream transcript;
  if (!options->transcriptPath.empty() && !StreamTranscript(board, transcript, options->transcriptPath)) return 1;
  // The board is powered and running; nobody listens yet.
  board.SetResetLine(board.RunLevel());
  board.DropOutput();
  if (options->noise > 0) board.SetLineNoise(options->noise, options->noiseSeed);

  std::cout << slave << std::endl;
  std::cerr << "burnwell-boardsim: " << burnwell::vboard::ModelName(options->model) << " on " << slave
            << " (BURNWELL_PORT1=" << slave << "); type help for commands" << std::endl;

  Server(master, board).Run();
  if (!options->linkPath.empty()) ::unlink(options->linkPath.c_str());
  ::close(master);
  return 0;
}
