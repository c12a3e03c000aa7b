// The simulated board firmware: one byte at a time through a small command
// loop, the way a microcontroller's receive interrupt would see them.
#include "virtualboard/virtual_board.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace burnwell::vboard {

namespace {

constexpr const char* kModelNames[kModelCount] = {"R210", "R340-S", "R340-T", "R450", "R560", "R670"};
constexpr const char* kProtocol = "P018";

// Parameter bytes that follow each command byte (ROM and EEPROM data blocks
// are collected separately).
size_t ParameterCount(uint8_t cmd) {
  switch (cmd) {
    case 0x02: return 1;
    case 0x03: return 11;
    case 0x07: return 2;
    case 0x08: return 2;
    case 0x09: return 24;  // "00", 8 ID digits, 7 configuration words LE
    case 0x0A: return 4;
    case 0x0F: return 1;
    case 0x11: return 24;  // ten zero bytes, 7 configuration words LE
    case 0x16: return 3;
    case 0x18: return 4;
    default: return 0;
  }
}

bool KnownCommand(uint8_t cmd) { return (cmd >= 0x01 && cmd <= 0x18) || cmd == 0x3F; }

}  // namespace

const char* ModelName(int model) { return model >= 0 && model < kModelCount ? kModelNames[model] : "?"; }

int ModelFromName(std::string_view name) {
  for (int i = 0; i < kModelCount; ++i) {
    const std::string_view n = kModelNames[i];
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < n.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(name[k])) == n[k];
    if (same) return i;
  }
  return -1;
}

bool DefaultRunLevel(int model) { return model == 1 || model == 2; }

const char* ModeName(BoardMode mode) {
  switch (mode) {
    case BoardMode::Reset: return "reset";
    case BoardMode::Idle: return "idle";
    case BoardMode::Command: return "command";
    case BoardMode::Parameters: return "parameters";
    case BoardMode::RomData: return "rom-data";
    case BoardMode::EepromData: return "eeprom-data";
    case BoardMode::Socket: return "socket";
    case BoardMode::Confused: return "confused";
    case BoardMode::Silent: return "silent";
  }
  return "?";
}

// ---- ChipParams -------------------------------------------------------------

uint16_t ChipParams::wordMask() const {
  switch (coreType) {
    case 0: case 1: case 2: return 0xFFFF;
    case 4: case 11: case 12: return 0x0FFF;
    default: return 0x3FFF;
  }
}

std::array<uint8_t, 11> ChipParams::bytes() const {
  return {static_cast<uint8_t>(romSize >> 8), static_cast<uint8_t>(romSize & 0xFF),
          static_cast<uint8_t>(eepromSize >> 8), static_cast<uint8_t>(eepromSize & 0xFF),
          coreType, flags, programDelay, powerSequence, eraseMode, programTries, overProgram};
}

ChipParams ChipParams::FromBytes(const uint8_t* b) {
  ChipParams p;
  p.romSize = static_cast<uint16_t>(b[0] << 8 | b[1]);
  p.eepromSize = static_cast<uint16_t>(b[2] << 8 | b[3]);
  p.coreType = b[4];
  p.flags = b[5];
  p.programDelay = b[6];
  p.powerSequence = b[7];
  p.eraseMode = b[8];
  p.programTries = b[9];
  p.overProgram = b[10];
  return p;
}

// ---- SimChip ----------------------------------------------------------------

SimChip::SimChip() { Erase(); }

void SimChip::Erase() {
  std::fill(rom.begin(), rom.end(), 0xFFFF);
  std::fill(eeprom.begin(), eeprom.end(), 0xFF);
  id.fill(0xFF);
  config = configErased;
  calibration = 0xFFFF;
  debugVector.fill(0xFF);
}

SimChip SimChip::Blank(uint16_t deviceId, uint8_t revision) {
  SimChip c;
  c.configErased.fill(0xFFFF);
  c.Erase();
  c.deviceId = deviceId;
  c.revision = revision;
  return c;
}

SimChip SimChip::WithCalibration(uint16_t calibration, uint16_t deviceId, uint8_t revision) {
  SimChip c = Blank(deviceId, revision);
  c.calibration = calibration;
  return c;
}

void SimChip::SetRom(size_t address, uint16_t word) {
  if (address >= rom.size()) rom.resize(address + 1, 0xFFFF);
  rom[address] = word;
}

void SimChip::SetEeprom(size_t address, uint8_t byte) {
  if (address >= eeprom.size()) eeprom.resize(address + 1, 0xFF);
  eeprom[address] = byte;
}

// ---- VirtualBoard: the wire ---------------------------------------------------

VirtualBoard::VirtualBoard(int model, std::optional<bool> runLevel)
    : m_model(model), m_runLevel(runLevel.value_or(DefaultRunLevel(model))), m_line(false) {
  m_chip = SimChip::Blank();
  m_removed = m_chip;
  // A closed port leaves the line low: a board that runs with it high waits in reset.
  m_mode = m_line == m_runLevel ? BoardMode::Idle : BoardMode::Reset;
}

void VirtualBoard::Write(const uint8_t* data, size_t size) {
  if (size == 0) return;
  Record(TranscriptEntry::Host, data, size);
  for (size_t i = 0; i < size; ++i)
    if (!LineLoses(data[i], true)) Byte(LineByte(data[i], true));
}

namespace {

uint64_t SplitMix(uint64_t& state) {  // the same numbers for a seed on every platform
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string FlipNote(bool fromHost, uint8_t was, uint8_t now) {
  char text[64];
  std::snprintf(text, sizeof text, "noise: %s %02X -> %02X", fromHost ? "host byte" : "board byte", was, now);
  return text;
}

}  // namespace

bool VirtualBoard::LineLoses(uint8_t b, bool fromHost) {
  if (m_loss <= 0) return false;
  const double draw = static_cast<double>(SplitMix(m_lossState) >> 11) * 0x1.0p-53;
  if (draw >= m_loss) return false;
  ++m_lineFlips;
  char text[48];
  std::snprintf(text, sizeof text, "noise: %s %02X lost", fromHost ? "host byte" : "board byte", b);
  Note(text);
  return true;
}

uint8_t VirtualBoard::LineByte(uint8_t b, bool fromHost) {
  uint8_t out = b;
  if (fromHost && m_hostFlip && m_hostFlip->countdown > 0 && --m_hostFlip->countdown == 0) {
    out ^= m_hostFlip->mask;
    m_hostFlip.reset();
  }
  if (m_noise > 0) {
    const double draw = static_cast<double>(SplitMix(m_noiseState) >> 11) * 0x1.0p-53;
    if (draw < m_noise) out ^= static_cast<uint8_t>(1u << (SplitMix(m_noiseState) & 7));
  }
  if (out != b) {
    ++m_lineFlips;
    Note(FlipNote(fromHost, b, out));
  }
  return out;
}

void VirtualBoard::SetResetLine(bool level) {
  const bool changed = level != m_line;
  m_line = level;
  if (changed) Note(std::string("DTR ") + (level ? "1" : "0"));
  if (level != m_runLevel) {
    if (m_mode != BoardMode::Reset) EnterReset();
  } else if (m_mode == BoardMode::Reset) {
    Boot();
  }
}

void VirtualBoard::SetRunLevel(bool level) {
  m_runLevel = level;
  SetResetLine(m_line);
}

void VirtualBoard::HostAttached() {
  Note("host attached");
  EnterReset();
  Boot();
}

void VirtualBoard::PressReset() {
  Note("reset button");
  EnterReset();
  if (m_line == m_runLevel) Boot();
}

void VirtualBoard::EnterReset() {
  m_mode = BoardMode::Reset;
  m_out.clear();
  m_cursor = Now();
  m_lineBytes = 0;
  m_voltages = false;
  m_arg.clear();
  m_need = 0;
  m_waitInsert = false;
  m_replaceNext.reset();
}

void VirtualBoard::Boot() {
  m_mode = BoardMode::Idle;
  ++m_identifications;
  Emit({'B', static_cast<uint8_t>(m_model)}, m_timings.boot);
}

std::vector<uint8_t> VirtualBoard::TakeOutput(Micros now) {
  std::vector<uint8_t> out;
  while (!m_out.empty() && m_out.front().ready <= now) {
    out.push_back(m_out.front().value);
    m_out.pop_front();
  }
  return out;
}

std::vector<uint8_t> VirtualBoard::TakeAllOutput() {
  std::vector<uint8_t> out;
  for (const auto& b : m_out) out.push_back(b.value);
  m_out.clear();
  return out;
}

void VirtualBoard::SetPacing(bool on, int bytesPerSecond) {
  m_pacing = on;
  m_rate = bytesPerSecond > 0 ? bytesPerSecond : 1920;
  m_lineBytes = 0;
}

void VirtualBoard::Emit(std::vector<uint8_t> bytes, Micros delay) {
  if (m_replaceNext) {
    bytes = std::move(*m_replaceNext);
    m_replaceNext.reset();
  }
  if (bytes.empty()) return;
  if (delay < 0) delay = m_timings.command;
  Record(TranscriptEntry::Board, bytes.data(), bytes.size());
  Micros t = std::max(Now(), m_cursor) + delay;
  for (uint8_t sent : bytes) {
    if (LineLoses(sent, false)) continue;
    const uint8_t b = LineByte(sent, false);
    if (m_pacing) {
      // Bytes that follow one another without a gap form one burst on the
      // line; byte k of a burst has crossed it k byte times after its start.
      if (t > m_cursor || m_lineBytes == 0) {
        m_lineStart = t;
        m_lineBytes = 0;
      }
      ++m_lineBytes;
      t = m_lineStart + (m_lineBytes * 1'000'000 + m_rate - 1) / m_rate;
    }
    m_out.push_back({b, t});
    m_cursor = t;
  }
  if (m_listener) m_listener();
}

// ---- The command loop ---------------------------------------------------------

void VirtualBoard::Byte(uint8_t b) {
  switch (m_mode) {
    case BoardMode::Reset:
    case BoardMode::Silent:
    case BoardMode::Socket:  // busy watching the socket
      return;
    case BoardMode::Confused:
      // After a command it did not know, the firmware drops everything until
      // the host's probe, answers it and starts over.
      if (b == 0x3F) {
        m_commands.push_back(b);
        m_mode = BoardMode::Idle;
        Emit({'?', '?'});
      }
      return;
    case BoardMode::Idle:
      if (b != 'P') {
        ++m_stray;
        return;
      }
      m_commands.push_back(b);
      if (ApplyCommandFaults(b)) return;
      m_mode = BoardMode::Command;
      Emit('P');
      return;
    case BoardMode::Command:
      StartCommand(b);
      return;
    case BoardMode::Parameters:
      m_arg.push_back(b);
      if (m_arg.size() == m_need) RunCommand();
      return;
    case BoardMode::RomData:
      m_arg.push_back(b);
      if (m_arg.size() == 32) RomBlock();
      return;
    case BoardMode::EepromData:
      m_arg.push_back(b);
      if (m_arg.size() == 2) EepromPair();
      return;
  }
}

bool VirtualBoard::ApplyCommandFaults(uint8_t cmd) {
  bool swallow = false;
  for (auto it = m_faults.begin(); it != m_faults.end();) {
    if (it->command != kAnyCommand && it->command != cmd) {
      ++it;
      continue;
    }
    if (--it->remaining > 0) {
      ++it;
      continue;
    }
    switch (it->kind) {
      case ReplyFault::Silence:
        Note("fault: silent from here on");
        m_mode = BoardMode::Silent;
        swallow = true;
        break;
      case ReplyFault::Replace:
        m_replaceNext = it->reply;
        break;
      case ReplyFault::LeadingZero:
        break;  // acted on by the configuration read itself
    }
    if (it->kind == ReplyFault::LeadingZero) {
      ++it;  // removed when the read uses it
      continue;
    }
    it = m_faults.erase(it);
  }
  return swallow;
}

void VirtualBoard::StartCommand(uint8_t cmd) {
  m_commands.push_back(cmd);
  if (m_hostFlip && m_hostFlip->countdown == 0 && m_hostFlip->command == cmd) m_hostFlip->countdown = m_hostFlip->offset;
  if (ApplyCommandFaults(cmd)) return;
  if (cmd == 'P') {
    // 'P' always means "command mode": a host that lost track of the board
    // gets back in step with it.
    Emit('P');
    return;
  }
  const bool unsupported = std::find(m_unsupported.begin(), m_unsupported.end(), cmd) != m_unsupported.end();
  if (!KnownCommand(cmd) || unsupported) {
    m_replaceNext.reset();
    m_mode = BoardMode::Confused;
    return;
  }
  m_cmd = cmd;
  m_arg.clear();
  m_need = ParameterCount(cmd);
  if (m_need > 0) {
    m_mode = BoardMode::Parameters;
    return;
  }
  RunCommand();
}

void VirtualBoard::RunCommand() {
  m_mode = BoardMode::Command;
  const uint8_t* a = m_arg.data();
  switch (m_cmd) {
    case 0x01: LeaveCommandMode(); break;
    case 0x02: Emit(a[0]); break;  // echo
    case 0x03: TakeChipParams(a); break;
    case 0x04: SwitchVoltages(true); break;
    case 0x05: SwitchVoltages(false); break;
    case 0x06: SwitchVoltages(true); break;  // off, then on again
    case 0x07: StartProgramming(a, BoardMode::RomData); break;
    case 0x08: StartProgramming(a, BoardMode::EepromData); break;
    case 0x09: WriteIdAndConfiguration(a); break;
    case 0x0A:
    case 0x18: WriteCalibration(a); break;
    case 0x0B: ReadRom(); break;
    case 0x0C: ReadEeprom(); break;
    case 0x0D: ReadConfiguration(); break;
    case 0x0E: EraseChip(); break;
    case 0x0F: CheckRomBlank(a[0]); break;
    case 0x10: CheckEepromBlank(); break;
    case 0x11:
      StoreConfigurationWords(a);
      Emit('Y');
      break;
    case 0x12:
    case 0x13: WaitForSocket(m_cmd == 0x12); break;
    case 0x14: ReportModel(); break;
    case 0x15: Emit(std::vector<uint8_t>(kProtocol, kProtocol + 4)); break;
    case 0x16: WriteDebugVector(a); break;
    case 0x17: ReadDebugVector(); break;
    case 0x3F: break;  // the last command was understood: nothing to say
    default: break;
  }
  m_replaceNext.reset();  // a replaced reply is for this command only
}

// ---- One member per command (or group of commands) ----------------------------

void VirtualBoard::LeaveCommandMode() {
  m_voltages = false;
  m_mode = BoardMode::Idle;
  Emit('Q');
}

void VirtualBoard::TakeChipParams(const uint8_t* a) {
  m_params = ChipParams::FromBytes(a);
  ShapeChip();
  if (m_socketIdentity) {
    if (const auto socket = m_socketIdentity()) {
      if (socket->deviceId) m_chip.deviceId = *socket->deviceId;
      if (socket->factoryCalibration && m_chip.calibration == 0xFFFF) m_chip.calibration = *socket->factoryCalibration;
      if (socket->erasedConfig && m_chip.configErased != *socket->erasedConfig) {
        const bool erased = m_chip.config == m_chip.configErased;
        m_chip.configErased = *socket->erasedConfig;
        if (erased) m_chip.config = m_chip.configErased;
      }
    }
  }
  Emit('I');
}

void VirtualBoard::SwitchVoltages(bool on) {
  m_voltages = on;
  Emit(on ? 'V' : 'v');
}

// Commands 0x07 and 0x08: the count of words or bytes that follow, in blocks
// collected by RomBlock() or EepromPair(). Nothing to program: done at once.
void VirtualBoard::StartProgramming(const uint8_t* a, BoardMode dataMode) {
  m_count = static_cast<size_t>(a[0] << 8 | a[1]);
  m_done = 0;
  m_arg.clear();
  if (m_count == 0) {
    Emit('P');
  } else {
    m_mode = dataMode;
    Emit('Y');
  }
}

// The seven configuration words, little-endian from byte 10 of the parameters.
void VirtualBoard::StoreConfigurationWords(const uint8_t* a) {
  for (size_t k = 0; k < 7; ++k) {
    const auto w = static_cast<uint16_t>(a[10 + 2 * k] | a[11 + 2 * k] << 8);
    m_chip.config[k] = m_chip.flash ? w : static_cast<uint16_t>(m_chip.config[k] & w);
  }
}

void VirtualBoard::WriteIdAndConfiguration(const uint8_t* a) {
  // "00", the ID digits, then the configuration words; 16-bit cores take
  // their configuration later with 0x11.
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t v = a[2 + i];
    m_chip.id[i] = m_chip.flash ? v : static_cast<uint8_t>(m_chip.id[i] & v);
  }
  if (!m_params.is16Bit()) StoreConfigurationWords(a);
  Emit('Y');
}

// Commands 0x0A and 0x18: the calibration word, then configuration word 1
// (0x0A) or 2 (0x18, for BIT14_H).
void VirtualBoard::WriteCalibration(const uint8_t* a) {
  const uint16_t mask = m_params.wordMask();
  const auto cal = static_cast<uint16_t>(a[0] << 8 | a[1]);
  const auto word = static_cast<uint16_t>(a[2] << 8 | a[3]);
  const size_t slot = m_cmd == 0x0A ? 0 : 1;
  if (m_calFail == 'C') {
    Emit('C');
    return;
  }
  const uint16_t newCal = m_chip.flash ? cal : static_cast<uint16_t>(m_chip.calibration & cal);
  m_chip.calibration = newCal;
  if (m_params.calWord() && m_params.romSize > 0 && m_chip.rom.size() >= m_params.romSize)
    m_chip.rom[m_params.romSize - 1u] = newCal;
  if ((newCal & mask) != (cal & mask)) {
    Emit('C');
    return;
  }
  if (m_calFail == 'F') {
    Emit('F');
    return;
  }
  const uint16_t newWord = m_chip.flash ? word : static_cast<uint16_t>(m_chip.config[slot] & word);
  m_chip.config[slot] = newWord;
  Emit((newWord & mask) == (word & mask) ? 'Y' : 'F');
}

void VirtualBoard::ReadRom() {
  std::vector<uint8_t> out;
  out.reserve(m_params.romSize * 2u);
  for (size_t i = 0; i < m_params.romSize; ++i) {
    uint16_t w = ReadWord(i);
    for (const auto& [addr, x] : m_romFlips)
      if (addr == i) w ^= x;
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  Emit(std::move(out));
}

void VirtualBoard::ReadEeprom() {
  std::vector<uint8_t> out;
  out.reserve(m_params.eepromSize);
  for (size_t i = 0; i < m_params.eepromSize; ++i) {
    uint8_t v = m_present && i < m_chip.eeprom.size() ? m_chip.eeprom[i] : 0;
    for (const auto& [addr, x] : m_eepromFlips)
      if (addr == i) v ^= x;
    out.push_back(v);
  }
  Emit(std::move(out));
}

void VirtualBoard::ReadConfiguration() {
  auto block = ConfigReply();
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->kind == ReplyFault::LeadingZero && it->remaining <= 0) {
      block[0] = 0x00;
      m_faults.erase(it);
      break;
    }
  }
  Emit(std::vector<uint8_t>(block.begin(), block.end()));
}

void VirtualBoard::EraseChip() {
  // A chip without program memory (a serial EEPROM) is erased block by
  // block, and the board tells each block.
  if (m_present && m_chip.flash) m_chip.Erase();
  if (m_params.romSize == 0) {
    for (size_t done = 256; done <= m_params.eepromSize; done += 256) Emit('C', m_timings.eraseBlock);
    Emit('Y', m_timings.eraseBlock);
  } else {
    Emit('Y', m_timings.erase);
  }
}

// 'B' after every 256 blank words, then 'Y' (blank), 'N' (not blank) or 'C'
// (blank but for the calibration word at the end).
void VirtualBoard::CheckRomBlank(uint8_t blankHigh) {
  const auto blank = static_cast<uint16_t>(blankHigh << 8 | 0xFF);
  std::vector<uint8_t> out;
  const size_t n = m_params.romSize;
  char result = 'Y';
  for (size_t i = 0; i < n; ++i) {
    const bool isBlank = (ReadWord(i) & blank) == blank;
    const bool last = i + 1 == n;
    if (!isBlank) {
      if (last && m_params.calWord()) {
        if ((i + 1) % 256 == 0) out.push_back('B');
        result = 'C';
      } else {
        result = 'N';
      }
      break;
    }
    if ((i + 1) % 256 == 0) out.push_back('B');
  }
  out.push_back(static_cast<uint8_t>(result));
  Emit(std::move(out));
}

void VirtualBoard::CheckEepromBlank() {
  bool blank = true;
  for (size_t i = 0; i < m_params.eepromSize; ++i) {
    const uint8_t v = m_present && i < m_chip.eeprom.size() ? m_chip.eeprom[i] : 0;
    if (v != 0xFF) blank = false;
  }
  Emit(blank ? 'Y' : 'N');
}

void VirtualBoard::WaitForSocket(bool insert) {
  m_waitInsert = insert;
  Emit('A');
  m_mode = BoardMode::Socket;
  if (m_present == m_waitInsert) FinishSocketWait();
}

void VirtualBoard::ReportModel() {
  const uint8_t reply = m_modelReply.value_or(static_cast<uint8_t>(m_model));
  // "X" tells the host that the board has left command mode; it expects 'P' again.
  if (reply == 'X') m_mode = BoardMode::Idle;
  Emit(reply);
}

void VirtualBoard::WriteDebugVector(const uint8_t* a) {
  const std::array<uint8_t, 4> vec{0xEF, a[2], a[0], a[1]};  // GOTO: EF lo, F0|upper hi
  const bool blank = std::all_of(m_chip.debugVector.begin(), m_chip.debugVector.end(),
                                 [](uint8_t v) { return v == 0xFF; });
  if (m_debugFail || !m_present || (!blank && m_chip.debugVector != vec)) {
    Emit('N');
  } else {
    m_chip.debugVector = vec;
    Emit('Y');
  }
}

void VirtualBoard::ReadDebugVector() {
  const auto v = m_present ? m_chip.debugVector : std::array<uint8_t, 4>{};
  Emit(std::vector<uint8_t>(v.begin(), v.end()));
}

void VirtualBoard::RomBlock() {
  const uint16_t mask = m_params.wordMask();
  for (size_t i = 0; i < 16; ++i) {
    const size_t addr = m_done + i;
    if (addr >= m_count || addr >= m_params.romSize) continue;
    const auto word = static_cast<uint16_t>(m_arg[2 * i] << 8 | m_arg[2 * i + 1]);
    bool ok = WriteWord(addr, word);
    uint16_t readBack = ReadWord(addr);
    if (m_failAddress && *m_failAddress == addr) {
      ok = false;
      readBack = static_cast<uint16_t>(m_failReadBack.value_or(static_cast<uint16_t>(word ^ 1)) & mask);
    }
    if (!ok) {
      // The board names the address one past the word that failed.
      const auto next = static_cast<uint16_t>(addr + 1);
      m_arg.clear();
      m_mode = BoardMode::Command;
      Emit({'N', static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next & 0xFF),
            static_cast<uint8_t>(readBack >> 8), static_cast<uint8_t>(readBack & 0xFF)});
      return;
    }
  }
  m_arg.clear();
  m_done += 16;
  if (m_done >= m_count) {
    m_mode = BoardMode::Command;
    Emit('P');
  } else {
    Emit('Y');
  }
}

void VirtualBoard::EepromPair() {
  for (size_t i = 0; i < 2; ++i) {
    const size_t addr = m_done + i;
    if (addr < m_count && addr < m_params.eepromSize && addr < m_chip.eeprom.size() && m_present)
      m_chip.eeprom[addr] = m_arg[i];
  }
  m_arg.clear();
  m_done += 2;
  if (m_done >= m_count) {
    m_mode = BoardMode::Command;
    Emit('P');
  } else {
    Emit('Y');
  }
}

void VirtualBoard::FinishSocketWait() {
  m_mode = BoardMode::Idle;
  Emit('Y', m_timings.socketSense);
}

// ---- The chip -------------------------------------------------------------------

void VirtualBoard::ShapeChip() {
  m_chip.rom.resize(m_params.romSize, 0xFFFF);
  m_chip.eeprom.resize(m_params.eepromSize, 0xFF);
  if (m_params.calWord() && m_params.romSize > 0) m_chip.rom[m_params.romSize - 1u] = m_chip.calibration;
}

uint16_t VirtualBoard::ReadWord(size_t address) const {
  if (!m_present || address >= m_chip.rom.size()) return 0;
  if (m_params.calWord() && address + 1 == m_params.romSize) return Masked(m_chip.calibration);
  return Masked(m_chip.rom[address]);
}

bool VirtualBoard::WriteWord(size_t address, uint16_t value) {
  if (!m_present || address >= m_chip.rom.size()) return false;
  const bool calCell = m_params.calWord() && address + 1 == m_params.romSize;
  const uint16_t old = calCell ? m_chip.calibration : m_chip.rom[address];
  // A one-time-programmable cell can only lose bits.
  const uint16_t now = m_chip.flash ? value : static_cast<uint16_t>(old & value);
  m_chip.rom[address] = now;
  if (calCell) m_chip.calibration = now;
  return Masked(now) == Masked(value);
}

std::array<uint8_t, 27> VirtualBoard::ConfigReply() const {
  std::array<uint8_t, 27> r{};
  r[0] = 'C';
  if (!m_present) return r;
  const uint16_t w = m_chip.chipWord();
  r[1] = static_cast<uint8_t>(w & 0xFF);
  r[2] = static_cast<uint8_t>(w >> 8);
  for (size_t i = 0; i < 8; ++i) r[3 + i] = m_chip.id[i];
  for (size_t k = 0; k < 7; ++k) {
    const uint16_t c = Masked(m_chip.config[k]);
    r[11 + 2 * k] = static_cast<uint8_t>(c & 0xFF);
    r[12 + 2 * k] = static_cast<uint8_t>(c >> 8);
  }
  const uint16_t cal = Masked(m_chip.calibration);
  r[25] = static_cast<uint8_t>(cal & 0xFF);
  r[26] = static_cast<uint8_t>(cal >> 8);
  return r;
}

void VirtualBoard::InsertChip() { InsertChip(m_removed); }

void VirtualBoard::InsertChip(SimChip chip) {
  m_chip = std::move(chip);
  m_present = true;
  Note("chip inserted");
  if (m_params.romSize || m_params.eepromSize) ShapeChip();
  if (m_mode == BoardMode::Socket && m_waitInsert) FinishSocketWait();
}

void VirtualBoard::RemoveChip() {
  if (!m_present) return;
  m_removed = m_chip;
  m_present = false;
  Note("chip removed");
  if (m_mode == BoardMode::Socket && !m_waitInsert) FinishSocketWait();
}

// ---- Faults -------------------------------------------------------------------------

void VirtualBoard::SilenceFrom(int command, int occurrence) {
  m_faults.push_back({ReplyFault::Silence, command, std::max(occurrence, 1), {}});
}

void VirtualBoard::ReplaceReply(int command, std::vector<uint8_t> reply, int occurrence) {
  m_faults.push_back({ReplyFault::Replace, command, std::max(occurrence, 1), std::move(reply)});
}

void VirtualBoard::ConfigReplyLeadingZero(int occurrence) {
  m_faults.push_back({ReplyFault::LeadingZero, 0x0D, std::max(occurrence, 1), {}});
}

void VirtualBoard::FailProgramAt(uint16_t address, std::optional<uint16_t> readBack) {
  m_failAddress = address;
  m_failReadBack = readBack;
}

void VirtualBoard::FlipRomWordOnRead(uint16_t address, uint16_t xorMask) { m_romFlips.emplace_back(address, xorMask); }

void VirtualBoard::FlipEepromByteOnRead(uint16_t address, uint8_t xorMask) {
  m_eepromFlips.emplace_back(address, xorMask);
}

void VirtualBoard::ClearFaults() {
  m_faults.clear();
  m_modelReply.reset();
  m_failAddress.reset();
  m_failReadBack.reset();
  m_romFlips.clear();
  m_eepromFlips.clear();
  m_calFail = 0;
  m_debugFail = false;
  m_unsupported.clear();
  m_replaceNext.reset();
  m_noise = 0;
  m_loss = 0;
  m_hostFlip.reset();
  if (m_mode == BoardMode::Silent) m_mode = BoardMode::Idle;
}

void VirtualBoard::SetLineNoise(double probability, uint64_t seed) {
  m_noise = probability > 0 ? std::min(probability, 1.0) : 0;
  m_noiseState = seed;
  char text[80];
  std::snprintf(text, sizeof text, "fault: line noise %g, seed %llu", m_noise, static_cast<unsigned long long>(seed));
  Note(text);
}

void VirtualBoard::SetLineLoss(double probability, uint64_t seed) {
  m_loss = probability > 0 ? std::min(probability, 1.0) : 0;
  m_lossState = seed ^ 0x5DEECE66Dull;
  char text[80];
  std::snprintf(text, sizeof text, "fault: line loss %g, seed %llu", m_loss, static_cast<unsigned long long>(seed));
  Note(text);
}

void VirtualBoard::FlipHostByteAfter(uint8_t command, size_t offset, uint8_t mask) {
  m_hostFlip = HostFlip{command, offset, mask, 0};
}

// ---- Observation -------------------------------------------------------------------

int VirtualBoard::CommandCount(uint8_t command) const {
  return static_cast<int>(std::count(m_commands.begin(), m_commands.end(), command));
}

void VirtualBoard::Record(TranscriptEntry::Kind kind, const uint8_t* data, size_t size, std::string note) {
  if (!m_keepTranscript && !m_sink) return;
  TranscriptEntry e{kind, Now(), std::vector<uint8_t>(data, data + size), std::move(note)};
  if (m_sink) m_sink(e);
  if (m_keepTranscript) m_transcript.push_back(std::move(e));
}

void VirtualBoard::Note(const std::string& text) { Record(TranscriptEntry::Note, nullptr, 0, text); }

std::string VirtualBoard::FormatEntry(const TranscriptEntry& e) {
  char head[48];
  std::snprintf(head, sizeof head, "%10lld.%03lld ", static_cast<long long>(e.time / 1000),
                static_cast<long long>(e.time % 1000));
  std::string line = head;
  if (e.kind == TranscriptEntry::Note) return line + "-- " + e.note;
  line += e.kind == TranscriptEntry::Host ? "H>" : "B<";
  char hex[4];
  for (uint8_t b : e.bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    line += hex;
  }
  return line;
}

std::string VirtualBoard::TranscriptText() const {
  std::string text;
  for (const auto& e : m_transcript) text += FormatEntry(e) + "\n";
  return text;
}

void VirtualBoard::InjectNoise(size_t count, uint32_t seed) {
  std::vector<uint8_t> noise(count);
  uint32_t x = seed ? seed : 1;
  for (auto& b : noise) {
    x ^= x << 13;  // xorshift: reproducible for a given seed
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  Note("noise " + std::to_string(count));
  Emit(std::move(noise));
}

}  // namespace burnwell::vboard
