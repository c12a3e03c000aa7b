#include "presenters/command_line.h"

#include <cctype>

#include "base/decimal.h"

namespace burnwell {

CommandLineArgs ParseCommandLine(const std::vector<std::string>& args,
                             const std::function<bool(const std::string&)>& fileExists) {
  CommandLineArgs cl;
  if (args.empty() || !fileExists(args[0])) return cl;
  cl.hexGiven = true;
  cl.hexFile = args[0];
  if (args.size() < 2) return cl;
  std::string name = args[1];
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.rfind("PIC", 0) == 0) name.erase(0, 3);
  cl.chipGiven = true;
  cl.chipName = name;
  if (args.size() < 3) return cl;
  cl.fly = args[2] == "/F";
  if (args.size() < 4) return cl;
  cl.quick = args[3] == "/Q";
  if (args.size() < 5) return cl;
  cl.portGiven = true;
  if (!ParseDecimal(args[4], cl.port)) cl.port = -1;
  return cl;
}

}  // namespace burnwell
