#pragma once
// HTTP/1.1 over loopback with plain sockets, for the tests and the benchmark
// of burnwell-cli serve: a request sent byte for byte as given (bad ones
// too), its answer read within a time limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace burnwell::testing {

struct HttpReply {
  int status = 0;  // 0: no answer, or not HTTP
  std::string head, body;
  bool has(const std::string& header) const { return head.find(header) != std::string::npos; }
};

// A connection to 127.0.0.1:port; -1 when nothing listens there.
inline int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what arrives within `ms`, until `done` says the text is whole (or
// the other side closes).
template <typename Done>
std::string ReadUntil(int fd, int ms, Done done) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done(text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Whether `text` holds an answer's head and as much body as its Content-Length says.
inline bool WholeAnswer(const std::string& text) {
  const size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const size_t cl = text.find("Content-Length: ");
  if (cl == std::string::npos || cl > end) return false;
  return text.size() >= end + 4 + std::stoul(text.substr(cl + 16));
}

// Sends `raw` as it is and reads one answer.
inline HttpReply Exchange(int port, const std::string& raw, int ms = 10000) {
  HttpReply r;
  const int fd = Connect(port);
  if (fd < 0) return r;
  if (::write(fd, raw.data(), raw.size()) < 0) {
    ::close(fd);
    return r;
  }
  const std::string text = ReadUntil(fd, ms, WholeAnswer);
  ::close(fd);
  const size_t end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
  r.status = std::stoi(text.substr(9, 3));
  r.head = text.substr(0, end);
  r.body = text.substr(end + 4);
  return r;
}

inline HttpReply Get(int port, const std::string& path, const std::string& headers = "") {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
                            "Connection: close\r\n\r\n");
}

}  // namespace burnwell::testing
