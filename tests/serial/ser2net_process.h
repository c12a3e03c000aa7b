#pragma once
// Debian's ser2net run by a test: on 127.0.0.1, on a free port, serving one
// serial device (a burnwell-boardsim pseudo-terminal) with RFC 2217 or as raw
// TCP, from a configuration written into the test's folder. Stopped (and
// waited for) when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTcpServer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace burnwell::testing {

class Ser2NetProcess {
 public:
  // The ser2net program, or "" when it is not installed.
  static std::string Executable() {
    for (const char* p : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/sbin/ser2net", "/usr/local/sbin/ser2net"})
      if (::access(p, X_OK) == 0) return p;
    return {};
  }

  // The configuration for `device` on 127.0.0.1:`port`.
  static std::string Config(const std::string& device, uint16_t port, bool rfc2217) {
    std::ostringstream y;
    y << "%YAML 1.1\n"
      << "---\n"
      << "connection: &board\n"
      << "  accepter: " << (rfc2217 ? "telnet(rfc2217),tcp" : "tcp") << ",127.0.0.1," << port << "\n"
      << "  connector: serialdev," << device << ",19200n81,local\n"
      << "  options:\n"
      << "    kickolduser: true\n";
    return y.str();
  }

  Ser2NetProcess(const std::string& device, const std::string& folder, bool rfc2217 = true) {
    const std::string exe = Executable();
    if (exe.empty()) return;
    // A port that was free a moment ago; another program may take it first,
    // so a start that does not come up is tried again on another one.
    for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
      const uint16_t port = FreePort();
      if (port == 0) continue;
      m_config = folder + "ser2net.yaml";
      std::ofstream(m_config) << Config(device, port, rfc2217);
      Start(exe, folder);
      if (m_pid > 0 && Listening(m_pid, port, 5000)) {
        m_port = port;
        return;
      }
      Stop();
    }
  }
  ~Ser2NetProcess() { Stop(); }
  Ser2NetProcess(const Ser2NetProcess&) = delete;
  Ser2NetProcess& operator=(const Ser2NetProcess&) = delete;

  bool started() const { return m_port != 0; }
  uint16_t port() const { return m_port; }
  const std::string& configPath() const { return m_config; }
  // Gone at once, as a crashed or switched-off server.
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int st = 0;
    ::waitpid(m_pid, &st, 0);
    m_pid = -1;
  }

 private:
  static uint16_t FreePort() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
  }

  // Whether ser2net itself listens on 127.0.0.1:port, read from the kernel's
  // tables (the listening socket's inode among the process's descriptors):
  // a test connection would make ser2net open the device (the board would
  // see a host come and go), and another program that took the port in the
  // meantime must not be taken for ser2net.
  static bool Listening(pid_t pid, uint16_t port, int ms) {
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream tcp("/proc/net/tcp");
      std::string line;
      while (std::getline(tcp, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (local != want || state != "0A") continue;
        const std::string socket = "socket:[" + inode + "]";
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
          std::error_code link;
          if (std::filesystem::read_symlink(fd.path(), link).string() == socket) return true;
        }
        return false;  // someone else's
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Start(const std::string& exe, const std::string& folder) {
    const std::string log = folder + "ser2net.log", pid = folder + "ser2net.pid";
    m_pid = ::fork();
    if (m_pid == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(out);
      }
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, 0);
      // -n: stay in the foreground; -u: no UUCP lock files.
      ::execl(exe.c_str(), exe.c_str(), "-n", "-u", "-c", m_config.c_str(), "-P", pid.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      int st = 0;
      if (::waitpid(m_pid, &st, WNOHANG) == m_pid) {
        m_pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
  }

  pid_t m_pid = -1;
  uint16_t m_port = 0;
  std::string m_config;
};

}  // namespace burnwell::testing
