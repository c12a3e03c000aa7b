// burnwell-boardsim: the virtual board served on a pseudo-terminal, for trying
// the program (or burnwell-cli) without hardware:
//
//   burnwell-boardsim [--model NAME] [--pace] [--transcript FILE] [--link PATH]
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
               "                         [--transcript FILE] [--link PATH]\n");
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

}  // namespace

int main(int argc, char** argv) {
  int model = 1;
  bool pace = false;
  std::string transcriptPath, linkPath;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) {
      model = burnwell::vboard::ModelFromName(argv[++i]);
      if (model < 0) return Usage();
    } else if (a == "--pace") {
      pace = true;
    } else if (a == "--transcript" && i + 1 < argc) {
      transcriptPath = argv[++i];
    } else if (a == "--link" && i + 1 < argc) {
      linkPath = argv[++i];
    } else {
      return Usage();
    }
  }

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("burnwell-boardsim: pseudo-terminal");
    return 1;
  }
  const std::string slave = ::ptsname(master);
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
  if (!linkPath.empty()) {
    ::unlink(linkPath.c_str());
    if (::symlink(slave.c_str(), linkPath.c_str()) != 0) std::perror("burnwell-boardsim: --link");
  }

  ::signal(SIGINT, OnSignal);
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGPIPE, SIG_IGN);

  VirtualBoard board(model);
  board.SetTimeSource(MonotonicMicros);
  board.SetPacing(pace);
  board.SetTranscriptKept(false);
  // A host that has just opened the terminal is still setting it up: give it
  // time before the identification arrives.
  board.Timings().boot = 50'000;
  std::ofstream transcript;
  if (!transcriptPath.empty()) {
    transcript.open(transcriptPath, std::ios::out | std::ios::trunc);
    if (!transcript) {
      std::fprintf(stderr, "burnwell-boardsim: cannot write %s\n", transcriptPath.c_str());
      return 1;
    }
    board.SetTranscriptSink([&](const burnwell::vboard::TranscriptEntry& e) {
      transcript << VirtualBoard::FormatEntry(e) << '\n';
      transcript.flush();
    });
  }
  // The board is powered and running; nobody listens yet.
  board.SetResetLine(board.RunLevel());
  board.DropOutput();

  std::cout << slave << std::endl;
  std::cerr << "burnwell-boardsim: " << burnwell::vboard::ModelName(model) << " on " << slave
            << " (BURNWELL_PORT1=" << slave << "); type help for commands" << std::endl;

  bool hostAttached = false;
  bool stdinOpen = true;
  std::string pending;  // a partial command line
  while (!g_stop) {
    const bool hostless = Hostless(master);
    if (hostless && hostAttached) {
      hostAttached = false;
      board.Note("host detached");
      board.DropOutput();
    } else if (!hostless && !hostAttached) {
      hostAttached = true;
      board.HostAttached();
    }

    if (hostAttached) {
      const auto due = board.TakeOutput(MonotonicMicros());
      if (!due.empty() && !WriteAll(master, due)) board.DropOutput();
    }

    // Wait for the host, a command, the next paced byte, or the next look
    // for a host coming or going (the hang-up is level-triggered, so the
    // master is watched only while a host holds the terminal).
    pollfd fds[2];
    nfds_t n = 0;
    if (stdinOpen) fds[n++] = {STDIN_FILENO, POLLIN, 0};
    const nfds_t masterIndex = n;
    if (hostAttached) fds[n++] = {master, POLLIN, 0};
    int timeout = 5;
    if (hostAttached) {
      const Micros next = board.NextOutputTime();
      timeout = 20;
      if (next != burnwell::vboard::kNever) {
        const Micros wait = next - MonotonicMicros();
        timeout = wait <= 0 ? 0 : static_cast<int>(std::min<Micros>(20, (wait + 999) / 1000));
      }
    }
    if (::poll(fds, n, timeout) < 0) {
      if (errno == EINTR) continue;
      std::perror("burnwell-boardsim: poll");
      break;
    }
    if (hostAttached && (fds[masterIndex].revents & POLLIN)) {
      uint8_t buf[4096];
      const ssize_t got = ::read(master, buf, sizeof buf);
      if (got > 0) board.Write(buf, static_cast<size_t>(got));
    }
    if (stdinOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
      char buf[1024];
      const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got <= 0) {
        stdinOpen = false;  // keep serving; stop with a signal
        continue;
      }
      pending.append(buf, static_cast<size_t>(got));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        const auto r = burnwell::vboard::RunConsoleCommand(board, line);
        if (!r.reply.empty()) std::cout << r.reply << std::endl;
        if (r.quit) g_stop = 1;
      }
    }
  }
  if (!linkPath.empty()) ::unlink(linkPath.c_str());
  ::close(master);
  return 0;
}
