#pragma once
// The positional command line an IDE uses to start a one-shot run:
//   burnwell [HEXFILE [CHIP [/F [/Q [PORT]]]]]
// A later parameter counts only when every earlier one is present, and a HEX
// file that does not exist drops itself and everything after it.
#include <functional>
#include <string>
#include <vector>

namespace burnwell {

struct CommandLineArgs {
  bool hexGiven = false;
  std::string hexFile;
  bool chipGiven = false;
  std::string chipName;  // upper-cased, a leading "PIC" dropped
  bool fly = false;      // exactly "/F"
  bool quick = false;    // exactly "/Q"
  bool portGiven = false;
  int port = -1;         // -1 when not a number
};

CommandLineArgs ParseCommandLine(const std::vector<std::string>& args,
                             const std::function<bool(const std::string&)>& fileExists);

}  // namespace burnwell
