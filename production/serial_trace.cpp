#include "production/serial_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace burnwell {

SerialTrace::~SerialTrace() { close(); }

bool SerialTrace::open(const std::string& path, std::string& error) {
  close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write the trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  m_fd = fd;
  m_path = path;
  return true;
}

void SerialTrace::close() {
  if (m_fd < 0) return;
  ::fdatasync(m_fd);
  ::close(m_fd);
  m_fd = -1;
}

std::string SerialTrace::Line(bool sent, const uint8_t* data, size_t size, const char* state, long long ms) {
  char head[32];
  std::snprintf(head, sizeof head, "%7lld %s", ms, sent ? "TX" : "RX");
  std::string line = head;
  char hex[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", data[i]);
    line += hex;
  }
  line += " [";
  line += state ? state : "";
  line += "]\n";
  return line;
}

void SerialTrace::record(bool sent, const uint8_t* data, size_t size, const char* state, long long ms) {
  if (!active()) return;
  const std::string line = Line(sent, data, size, state, ms);
  if (m_fd >= 0) {
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full disk: the trace stops growing, the operation goes on
      done += static_cast<size_t>(n);
    }
  }
  if (m_echo) *m_echo << line << std::flush;
}

void SerialTrace::sync() {
  if (m_fd >= 0) ::fdatasync(m_fd);
}

}  // namespace burnwell
