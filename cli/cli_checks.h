#pragma once
// burnwell-cli's checks of a board command's arguments, run after the chip
// is selected and before the port is opened: bad input ends with exit code 2
// and nothing sent.
#include <optional>
#include <string>

namespace burnwell {
class SerialTrace;
}

namespace burnwell::cli {

class Session;

// A hex number with or without a 0x prefix, at most `maxDigits` digits;
// nothing when the text is not one.
std::optional<long> ParseHexArgument(const std::string& text, size_t maxDigits);

// Whether a file can be created at `path`: its folder exists and can be
// written. Otherwise `why` says what is wrong.
bool CanCreateFile(const std::string& path, std::string& why);

// The checks of the command in s.opt (and the HEX files of program and
// verify loaded); an exit code, kExitOk to go on.
int CheckBeforeBoard(Session& s);

// --trace FILE and -vv: `trace` is opened (or echoes to standard error) for
// the board's bytes. An exit code, kExitOk to go on.
int StartTrace(Session& s, SerialTrace& trace);

}  // namespace burnwell::cli
