#include "cli/cli_checks.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "cli/cli.h"
#include "base/hex_text.h"
#include "production/serial_trace.h"

namespace burnwell::cli {

std::optional<long> ParseHexArgument(const std::string& text, size_t maxDigits) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
  const auto value = HexDigitsValue(digits, maxDigits);
  if (!value) return std::nullopt;
  return static_cast<long>(*value);
}

bool CanCreateFile(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) {
    why = "the folder " + folder.string() + " does not exist";
    return false;
  }
  if (fs::is_directory(path, ec)) {
    why = path + " is a folder";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    why = "the folder " + folder.string() + " cannot be written";
    return false;
  }
  return true;
}

namespace {

int NoArguments(Session& s) {
  if (s.opt.args.empty()) return kExitOk;
  s.err(s.opt.command + " takes no arguments");
  return kExitUsage;
}

int Files(Session& s) {
  if (s.opt.args.empty()) {
    s.err(s.opt.command + " needs at least one HEX file");
    return kExitUsage;
  }
  if (!s.loadFiles(s.opt.args)) return kExitUsage;
  s.filesLoaded = true;
  return s.refuseDataBeyond(s.opt.command == "program" ? Operation::Program : Operation::Verify);
}

}  // namespace

int CheckBeforeBoard(Session& s) {
  const std::string& cmd = s.opt.command;
  for (const std::string* file : {&s.opt.output, &s.opt.trace}) {
    std::string why;
    if (!file->empty() && !CanCreateFile(*file, why)) {
      s.err("cannot write " + *file + ": " + why);
      return kExitUsage;
    }
  }
  if (cmd == "program" || cmd == "verify") return Files(s);
  if (cmd == "erase") {
    if (const int rc = NoArguments(s); rc != kExitOk) return rc;
    if (!s.bench().chip().FlashChip) {
      s.err("the chip " + s.bench().chip().ChipName + " cannot be erased electrically");
      return kExitUsage;
    }
    return kExitOk;
  }
  if (cmd == "debug-write") {
    const auto address = s.opt.args.size() == 1 ? ParseHexArgument(s.opt.args[0], 4) : std::nullopt;
    if (!address) {
      s.err("debug-write needs the target address, 1 to 4 hex digits (0x prefix allowed)");
      return kExitUsage;
    }
    return kExitOk;
  }
  return NoArguments(s);
}

int StartTrace(Session& s, SerialTrace& trace) {
  if (!s.opt.trace.empty()) {
    std::string error;
    if (!trace.open(s.opt.trace, error)) {
      s.err(error);
      return kExitUsage;
    }
  }
  if (s.opt.verbosity >= 2) trace.setEcho(&std::cerr);
  return kExitOk;
}

}  // namespace burnwell::cli
