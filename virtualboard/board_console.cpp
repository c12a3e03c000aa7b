#include "virtualboard/board_console.h"

#include <fstream>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "virtualboard/chip_state.h"

namespace burnwell::vboard {

namespace {

bool Hex(const std::string& text, long max, long& out) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 16);
  if (*end != '\0' || v < 0 || v > max) return false;
  out = v;
  return true;
}

ConsoleResult Error(const std::string& text) { return {"error: " + text, false, false}; }
ConsoleResult Ok() { return {"ok", false, true}; }

// "0B", "any" → command number or kAnyCommand.
bool Command(const std::string& text, int& out) {
  if (text == "any") {
    out = VirtualBoard::kAnyCommand;
    return true;
  }
  long v = 0;
  if (!Hex(text, 0xFF, v)) return false;
  out = static_cast<int>(v);
  return true;
}

bool ChipIds(const std::vector<std::string>& w, size_t from, SimChip& chip) {
  long id = 0, rev = 0;
  if (w.size() > from && !Hex(w[from], 0xFFFF, id)) return false;
  if (w.size() > from + 1 && !Hex(w[from + 1], 0x1F, rev)) return false;
  chip.deviceId = static_cast<uint16_t>(id);
  chip.revision = static_cast<uint8_t>(rev);
  return true;
}

// One handler per fault kind; w[1] names the kind, its arguments follow.
using Words = std::vector<std::string>;

ConsoleResult FaultClear(VirtualBoard& board, const Words&) {
  board.ClearFaults();
  return Ok();
}

ConsoleResult FaultSilence(VirtualBoard& board, const Words& w) {
  int cmd = 0;
  long n = 0;
  if (w.size() < 3 || !Command(w[2], cmd)) return Error("fault silence CMD [N]");
  if (w.size() > 3 && (!Hex(w[3], 0xFFFF, n) || n < 1)) return Error("fault silence CMD [N]");
  board.SilenceFrom(cmd, w.size() > 3 ? static_cast<int>(n) : 1);
  return Ok();
}

ConsoleResult FaultReply(VirtualBoard& board, const Words& w) {
  int cmd = 0;
  if (w.size() < 4 || !Command(w[2], cmd)) return Error("fault reply CMD HH [HH...]");
  std::vector<uint8_t> bytes;
  for (size_t i = 3; i < w.size(); ++i) {
    long b = 0;
    if (!Hex(w[i], 0xFF, b)) return Error("fault reply CMD HH [HH...]");
    bytes.push_back(static_cast<uint8_t>(b));
  }
  board.ReplaceReply(cmd, bytes);
  return Ok();
}

ConsoleResult FaultProgram(VirtualBoard& board, const Words& w) {
  long address = 0, word = 0;
  if (w.size() < 3 || !Hex(w[2], 0xFFFF, address)) return Error("fault program ADDR [WORD]");
  std::optional<uint16_t> readBack;
  if (w.size() > 3) {
    if (!Hex(w[3], 0xFFFF, word)) return Error("fault program ADDR [WORD]");
    readBack = static_cast<uint16_t>(word);
  }
  board.FailProgramAt(static_cast<uint16_t>(address), readBack);
  return Ok();
}

// "romflip" and "eepromflip": the mask is a word for ROM, a byte for EEPROM.
ConsoleResult FaultFlip(VirtualBoard& board, const Words& w) {
  const std::string& kind = w[1];
  const bool rom = kind == "romflip";
  long address = 0, mask = 1;
  if (w.size() < 3 || !Hex(w[2], 0xFFFF, address) || (w.size() > 3 && !Hex(w[3], rom ? 0xFFFF : 0xFF, mask)))
    return Error("fault " + kind + " ADDR [MASK]");
  if (rom)
    board.FlipRomWordOnRead(static_cast<uint16_t>(address), static_cast<uint16_t>(mask));
  else
    board.FlipEepromByteOnRead(static_cast<uint16_t>(address), static_cast<uint8_t>(mask));
  return Ok();
}

ConsoleResult FaultModel(VirtualBoard& board, const Words& w) {
  if (w.size() < 3) return Error("fault model HH | X");
  if (w[2] == "X" || w[2] == "x") {
    board.SetModelReply('X');
    return Ok();
  }
  long b = 0;
  if (!Hex(w[2], 0xFF, b)) return Error("fault model HH | X");
  board.SetModelReply(static_cast<uint8_t>(b));
  return Ok();
}

ConsoleResult FaultCal(VirtualBoard& board, const Words& w) {
  if (w.size() < 3 || (w[2] != "C" && w[2] != "F")) return Error("fault cal C | F");
  board.FailCalibrationWrite(w[2][0]);
  return Ok();
}

ConsoleResult FaultConfig0(VirtualBoard& board, const Words&) {
  board.ConfigReplyLeadingZero();
  return Ok();
}

ConsoleResult FaultDebug(VirtualBoard& board, const Words&) {
  board.FailDebugWrite();
  return Ok();
}

ConsoleResult FaultUnsupported(VirtualBoard& board, const Words& w) {
  long b = 0;
  if (w.size() < 3 || !Hex(w[2], 0xFF, b)) return Error("fault unsupported CMD");
  board.Unsupported(static_cast<uint8_t>(b));
  return Ok();
}

ConsoleResult FaultNoise(VirtualBoard& board, const Words& w) {
  long count = 0;
  if (w.size() < 3 || !Hex(w[2], 0xFFFFFF, count)) return Error("fault noise COUNT");
  board.InjectNoise(static_cast<size_t>(count));
  return Ok();
}

struct FaultKind {
  const char* name;
  ConsoleResult (*apply)(VirtualBoard&, const Words&);
};

constexpr FaultKind kFaultKinds[] = {
    {"clear", FaultClear},     {"silence", FaultSilence},         {"reply", FaultReply},
    {"program", FaultProgram}, {"romflip", FaultFlip},            {"eepromflip", FaultFlip},
    {"model", FaultModel},     {"cal", FaultCal},                 {"config0", FaultConfig0},
    {"debug", FaultDebug},     {"unsupported", FaultUnsupported}, {"noise", FaultNoise},
};

ConsoleResult Fault(VirtualBoard& board, const Words& w) {
  if (w.size() < 2) return Error("fault what? (silence, reply, program, romflip, eepromflip, model, cal, config0, debug, unsupported, clear)");
  for (const FaultKind& k : kFaultKinds)
    if (w[1] == k.name) return k.apply(board, w);
  return Error("unknown fault \"" + w[1] + "\"");
}

}  // namespace

bool ParseNoise(const std::string& probability, const std::string& seed, double& p, uint64_t& s) {
  if (probability == "off") {
    p = 0;
    s = 1;
    return seed.empty();
  }
  char* end = nullptr;
  p = std::strtod(probability.c_str(), &end);
  if (probability.empty() || *end != '\0' || !(p >= 0 && p <= 1)) return false;
  s = 1;
  if (seed.empty()) return true;
  if (seed[0] == '-') return false;
  s = std::strtoull(seed.c_str(), &end, 10);
  return *end == '\0';
}

namespace {

ConsoleResult Noise(VirtualBoard& board, const Words& w) {
  double p = 0;
  uint64_t seed = 1;
  if (w.size() < 2 || w.size() > 3 || !ParseNoise(w[1], w.size() > 2 ? w[2] : std::string(), p, seed))
    return Error("noise P [SEED] (P from 0 to 1, SEED decimal) | noise off");
  board.SetLineNoise(p, seed);
  return Ok();
}

}  // namespace

std::string ConsoleHelp() {
  return "commands: reset | insert | remove | chip blank [ID [REV]] | chip cal HHHH [ID [REV]] | chip otp | "
         "fault silence CMD [N] | fault reply CMD HH.. | fault program ADDR [WORD] | fault romflip ADDR [MASK] | "
         "fault eepromflip ADDR [MASK] | fault model HH|X | fault cal C|F | fault config0 | fault debug | "
         "fault unsupported CMD | fault noise COUNT | fault clear | noise P [SEED] | noise off | save FILE | pace on|off | model NAME | status | quit (numbers in hex, but P and SEED)";
}

ConsoleResult RunConsoleCommand(VirtualBoard& board, const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty()) return {"", false, true};
  const std::string& verb = w[0];
  if (verb == "quit" || verb == "exit") return {"bye", true, true};
  if (verb == "help" || verb == "?") return {ConsoleHelp(), false, true};
  if (verb == "reset") {
    board.PressReset();
    return Ok();
  }
  if (verb == "insert") {
    board.InsertChip();
    return Ok();
  }
  if (verb == "remove") {
    board.RemoveChip();
    return Ok();
  }
  if (verb == "pace") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Error("pace on | off");
    board.SetPacing(w[1] == "on");
    return Ok();
  }
  if (verb == "model") {
    const int m = w.size() == 2 ? ModelFromName(w[1]) : -1;
    if (m < 0) return Error("model R210 | R340-S | R340-T | R450 | R560 | R670");
    board.SetModel(m);
    return Ok();
  }
  if (verb == "chip") {
    if (w.size() < 2) return Error("chip blank | chip cal HHHH | chip otp");
    if (w[1] == "otp") {
      board.Chip().flash = false;
      return Ok();
    }
    SimChip chip = SimChip::Blank();
    size_t ids = 2;
    if (w[1] == "cal") {
      long cal = 0;
      if (w.size() < 3 || !Hex(w[2], 0xFFFF, cal)) return Error("chip cal HHHH [ID [REV]]");
      chip.calibration = static_cast<uint16_t>(cal);
      ids = 3;
    } else if (w[1] != "blank") {
      return Error("chip blank | chip cal HHHH | chip otp");
    }
    if (!ChipIds(w, ids, chip)) return Error("device ID and revision in hex");
    board.InsertChip(chip);
    return Ok();
  }
  if (verb == "fault") return Fault(board, w);
  if (verb == "noise") return Noise(board, w);
  if (verb == "save") {
    // The chip in the socket as a chip state file (virtual:MODEL:FILE reads it).
    if (w.size() != 2) return Error("save FILE");
    std::ofstream out(w[1], std::ios::out | std::ios::trunc);
    out << ChipStateText(board.Chip());
    out.close();
    if (!out) return Error("cannot write " + w[1]);
    return Ok();
  }
  if (verb == "status") {
    char text[200];
    std::snprintf(text, sizeof text, "model %s, %s, chip %s%s, pacing %s, %d identifications, %d line flips",
                  ModelName(board.Model()), ModeName(board.Mode()), board.ChipPresent() ? "in the socket" : "out",
                  board.ChipPresent() && !board.Chip().flash ? " (one-time)" : "", board.Pacing() ? "on" : "off",
                  board.Identifications(), board.LineFlips());
    return {text, false, true};
  }
  return Error("unknown command \"" + verb + "\" (try help)");
}

}  // namespace burnwell::vboard
