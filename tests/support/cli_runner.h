#pragma once
// Runs burnwell-cli (or any command line) as a user or a script does, through
// the shell, and keeps what it printed and how it ended.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace burnwell::testing {

struct CliResult {
  int exitCode = -1;  // -1: it did not start, or did not exit by itself
  std::string out;    // standard output (and standard error when merged)
  std::string err;    // standard error, when kept apart
};

// Where a command's standard error goes.
enum class StdErr { Merged, Dropped, Apart };

// Runs `command` with /bin/sh and collects its standard output; standard
// error is appended to the command line as `err` says.
inline CliResult RunCommand(const std::string& command, StdErr err = StdErr::Merged) {
  CliResult r;
  std::optional<TempDir> errDir;
  std::string line = command;
  switch (err) {
    case StdErr::Merged: line += " 2>&1"; break;
    case StdErr::Dropped: line += " 2>/dev/null"; break;
    case StdErr::Apart: line += " 2>'" + errDir.emplace().file("stderr.txt") + "'"; break;
  }
  FILE* p = ::popen(line.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (errDir) r.err = errDir->read("stderr.txt");
  return r;
}

// `text` in single quotes for the shell (the tests' paths hold none).
inline std::string ShellQuoted(const std::string& text) { return "'" + text + "'"; }

#ifdef BURNWELL_CLI_PATH
// The burnwell-cli under test: the one in $BURNWELL_BINARY_DIR (the test main
// sets it), else the one the test was built with.
inline std::string BuiltCli() {
  const char* dir = std::getenv("BURNWELL_BINARY_DIR");
  return dir ? std::string(dir) + "/burnwell-cli" : std::string(BURNWELL_CLI_PATH);
}

#ifdef BURNWELL_CHIPINFO
// burnwell-cli with a home folder of its own holding the shipped chip file.
struct CliRunner {
  TempDir home;

  CliRunner() {
    std::filesystem::copy_file(BURNWELL_CHIPINFO, home.file("chipinfo.cid"));
    // The checksum rules lie beside the shipped chip list.
    const std::filesystem::path rules = std::filesystem::path(BURNWELL_CHIPINFO).parent_path() / "checksum-rules.csv";
    if (std::filesystem::exists(rules)) std::filesystem::copy_file(rules, home.file("checksum-rules.csv"));
  }

  // `args` after --home; standard error is merged into `out` unless `dropErr`.
  CliResult Run(const std::string& args, bool dropErr = false) const {
    return RunCommand(ShellQuoted(BuiltCli()) + " --home " + ShellQuoted(home.str()) + " " + args,
                      dropErr ? StdErr::Dropped : StdErr::Merged);
  }
  // A file in the home folder, quoted for the command line.
  std::string Quoted(const std::string& name) const { return ShellQuoted(home.file(name)); }
};
#endif
#endif

}  // namespace burnwell::testing
