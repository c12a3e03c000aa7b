// The board session (to be completed with the serial link).
#include "app/cli/cli_board_host.h"

#include <iostream>

namespace burnwell::cli {

namespace {
class UnavailableSession : public HostSession {
 public:
  explicit UnavailableSession(const Options& o) { opt = o; }
  Controller& controller() override { std::abort(); }
  const std::vector<Shown>& shown() const override { return shown_; }
  void waitIdle() override {}
  bool closeRequested() const override { return false; }
  int prepare() override {
    err("board commands are not available in this build");
    return kExitBoard;
  }

 private:
  std::vector<Shown> shown_;
};
}  // namespace

std::unique_ptr<HostSession> MakeBoardSession(const Options& o, int, char**) {
  return std::make_unique<UnavailableSession>(o);
}

}  // namespace burnwell::cli
