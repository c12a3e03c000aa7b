#pragma once
// The real file system, except that a write fails when the test asks for it,
// as a full disk would make it fail: the target is not touched.
#include <cerrno>
#include <cstring>
#include <string>

#include "base/file_system.h"

namespace burnwell::testing {

class FaultyFileSystem : public RealFileSystem {
 public:
  // The next atomic write fails with "No space left on device".
  void FailNextWrite() { failNext_ = true; }
  // Every atomic write fails until told otherwise.
  void FailEveryWrite(bool fail) { failAll_ = fail; }
  int failedWrites() const { return failed_; }

  bool WriteAtomically(const std::string& path, const std::string& contents, std::string* error) override {
    if (failNext_ || failAll_) {
      failNext_ = false;
      ++failed_;
      if (error) *error = std::strerror(ENOSPC);
      return false;
    }
    return RealFileSystem::WriteAtomically(path, contents, error);
  }

 private:
  bool failNext_ = false;
  bool failAll_ = false;
  int failed_ = 0;
};

}  // namespace burnwell::testing
