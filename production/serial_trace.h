#pragma once
// A serial trace: one line per send and per receive event of the engine,
//
//     <ms since the operation began> TX|RX <bytes in hex> [<engine state>]
//
// e.g. "    120 TX 0F 01 [HandshakeStart]". Each line reaches the file with one
// write, so a crash of the program loses at most the event it was writing;
// at the end of each operation (and on close) the file is synced to disk.
// Lines can also go to a second stream (burnwell-cli -vv: standard error).
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace burnwell {

class SerialTrace {
 public:
  SerialTrace() = default;
  ~SerialTrace();
  SerialTrace(const SerialTrace&) = delete;
  SerialTrace& operator=(const SerialTrace&) = delete;

  // Creates (or empties) FILE; false with `error` naming the path otherwise.
  bool open(const std::string& path, std::string& error);
  void close();
  bool isOpen() const { return m_fd >= 0; }
  const std::string& path() const { return m_path; }
  // The same lines to `echo` as well (nullptr: none).
  void setEcho(std::ostream* echo) { m_echo = echo; }
  bool active() const { return isOpen() || m_echo; }

  void record(bool sent, const uint8_t* data, size_t size, const char* state, long long ms);
  // The operation ended: what was written is on disk.
  void sync();

  static std::string Line(bool sent, const uint8_t* data, size_t size, const char* state, long long ms);

 private:
  int m_fd = -1;
  std::string m_path;
  std::ostream* m_echo = nullptr;
};

}  // namespace burnwell
