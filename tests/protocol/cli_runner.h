#pragma once
// Runs burnwell-cli as a user or a script does, in a home folder of its own
// with the shipped chip file.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace burnwell::testing {

struct CliResult {
  int exitCode = -1;
  std::string out;  // standard output (and standard error when merged)
};

struct CliRunner {
  TempDir home;

  CliRunner() { std::filesystem::copy_file(BURNWELL_CHIPINFO, home.file("chipinfo.cid")); }

  // `args` after --home; standard error is merged into `out` unless `dropErr`.
  CliResult Run(const std::string& args, bool dropErr = false) const {
    const char* dir = std::getenv("BURNWELL_BINARY_DIR");
    const std::string cli = dir ? std::string(dir) + "/burnwell-cli" : std::string(BURNWELL_CLI_PATH);
    const std::string cmd = "'" + cli + "' --home '" + home.str() + "' " + args + (dropErr ? " 2>/dev/null" : " 2>&1");
    CliResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  std::string Quoted(const std::string& name) const { return "'" + home.file(name) + "'"; }
};

}  // namespace burnwell::testing
