#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace burnwell {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text, start, i - start);
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.emplace_back(text, start, n - start);
  return lines;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  contents = std::move(buffer).str();
  return true;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
  std::string contents;
  if (!ReadWholeFile(path, contents)) return false;
  lines = SplitLines(contents);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The temporary file lies in the target's folder so that the rename stays on
  // one file system and replaces the target in one step.
  std::random_device rd;
  const std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  bool ok = true;
  std::string why;
  size_t done = 0;
  while (ok && done < contents.size()) {
    const ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      why = std::strerror(errno);
    } else {
      done += static_cast<size_t>(w);
    }
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok) {
    // Keep the permissions of a file that is being replaced.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      ok = false;
      why = std::strerror(errno);
    }
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail(why);
  }
  return true;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string contents;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  contents.reserve(total);
  for (const auto& l : lines) {
    contents += l;
    contents += "\r\n";
  }
  return contents;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
  return WriteFileAtomically(path, JoinLinesCrLf(lines), error);
}

}  // namespace burnwell
