#pragma once
// A programmer board's firmware, simulated: it speaks the board's side of the
// "P018" command protocol to a host, drives a simulated chip in its socket,
// and identifies itself after a reset pulse. It knows nothing of the host's
// engine; it is written from the board's point of view (what a command does
// to the chip and what the board answers).
//
// The board is a passive object: the host side calls Write() with the bytes it
// sends and SetResetLine() with the reset line's level; the board queues its
// answers, each byte stamped with the time at which it has crossed the wire
// (processing delays and, when pacing is on, the line rate). A transport moves
// the bytes that are due to the host. Time comes from a time source that the
// transport supplies (virtual time in tests, a monotonic clock elsewhere).
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace burnwell::vboard {

// Microseconds on the transport's time base.
using Micros = int64_t;
inline constexpr Micros kNever = INT64_MAX;

// Board models, by the number the board reports.
inline constexpr int kModelCount = 6;
const char* ModelName(int model);                 // "R210" .. "R670"; "?" outside 0..5
int ModelFromName(std::string_view name);         // -1 when unknown (case-insensitive)
// Whether the reset line idles high on this model when nothing else is said:
// R340-S and R340-T follow a polarity switch (positive by default); the others
// run with the line low.
bool DefaultRunLevel(int model);

// The chip parameter block as the board received it with command 0x03.
struct ChipParams {
  uint16_t romSize = 0;     // program words
  uint16_t eepromSize = 0;  // EEPROM bytes
  uint8_t coreType = 5;     // 0..12
  uint8_t flags = 0;        // bit 0 calibration word, bit 1 bandgap, ...
  uint8_t programDelay = 0;
  uint8_t powerSequence = 0;
  uint8_t eraseMode = 0;
  uint8_t programTries = 0;
  uint8_t overProgram = 0;

  // Bits of one program word: 0xFFFF (16-bit cores 0..2), 0x0FFF (12-bit cores
  // 4, 11, 12), 0x3FFF otherwise.
  uint16_t wordMask() const;
  bool is16Bit() const { return wordMask() == 0xFFFF; }
  bool calWord() const { return flags & 1; }
  bool bandGap() const { return flags & 2; }
  // The 11 bytes as they travel after command 0x03.
  std::array<uint8_t, 11> bytes() const;
  static ChipParams FromBytes(const uint8_t* b);
};

// The chip in the socket. Cells hold raw 16-bit values; unimplemented bits of
// an erased cell read as 1 and every read is masked by the core's word width.
// The arrays are shaped by the chip parameters the host sends: program memory
// and EEPROM grow (erased) or shrink to the sizes received.
struct SimChip {
  std::vector<uint16_t> rom;                 // program words, address 0 up
  std::vector<uint8_t> eeprom;               // EEPROM bytes
  std::array<uint8_t, 8> id{};               // ID locations, one byte each (low nibble is the digit)
  std::array<uint16_t, 7> config{};          // configuration words 1..7
  std::array<uint16_t, 7> configErased{};    // what an erase leaves in them
  // The calibration word. On a chip whose parameters carry the calibration
  // flag it is also the last program word: the board keeps both in step.
  uint16_t calibration = 0xFFFF;
  uint16_t deviceId = 0;                     // bits 13..5 of the identification word
  uint8_t revision = 0;                      // bits 4..0
  bool flash = true;                         // electrically erasable; otherwise a write can only clear bits
  std::array<uint8_t, 4> debugVector{};      // 16-bit cores: the GOTO at the debug vector

  SimChip();
  // A blank chip; the factory's calibration word and device ID set.
  static SimChip Blank(uint16_t deviceId = 0, uint8_t revision = 0);
  static SimChip WithCalibration(uint16_t calibration, uint16_t deviceId = 0, uint8_t revision = 0);

  // Set a program word or an EEPROM byte, growing the arrays as needed.
  void SetRom(size_t address, uint16_t word);
  void SetEeprom(size_t address, uint8_t byte);
  // Everything erased (the calibration word too).
  void Erase();
  uint16_t chipWord() const { return static_cast<uint16_t>((deviceId & 0x3FE0) | (revision & 0x1F)); }
};

// What a user puts into the socket for a demonstration (SetSocketIdentity).
struct SocketChip {
  std::optional<uint16_t> deviceId;
  std::optional<std::array<uint16_t, 7>> erasedConfig;
  // The factory's calibration word, for a chip that has none yet.
  std::optional<uint16_t> factoryCalibration;
};

// Where the board stands in its command loop; exposed for tests.
enum class BoardMode {
  Reset,        // held in reset by the reset line
  Idle,         // waiting for 'P'
  Command,      // in command mode, waiting for a command byte
  Parameters,   // collecting a command's parameter bytes
  RomData,      // programming ROM: collecting a 16-word block
  EepromData,   // programming EEPROM: collecting 2 bytes
  Socket,       // waiting for a chip to be inserted or removed
  Confused,     // met a command it does not know: waits for the probe
  Silent,       // injected fault: answers nothing until reset
};
const char* ModeName(BoardMode mode);

// One entry of the transcript: what crossed the wire (or happened) at a time.
struct TranscriptEntry {
  enum Kind { Host, Board, Note } kind;
  Micros time;
  std::vector<uint8_t> bytes;  // Host and Board entries
  std::string note;            // Note entries ("DTR 1", "insert", ...)
};

// Delays the board takes for work that a real board does not finish at once.
// They set when answers cross the wire, so that answers that a real board
// sends apart also reach the host apart.
struct BoardTimings {
  Micros boot = 5'000;           // reset released → identification sent
  Micros socketSense = 50'000;   // chip inserted/removed → 'Y' of commands 0x12/0x13
  Micros eraseBlock = 10'000;    // one 256-byte EEPROM block of a chip without ROM
  Micros erase = 20'000;         // a whole-chip erase
  Micros command = 0;            // every other answer
};

class VirtualBoard {
 public:
  // The model the board reports, and the reset line level at which it runs
  // (the opposite level holds it in reset).
  explicit VirtualBoard(int model = 0, std::optional<bool> runLevel = std::nullopt);

  // ---- The wire -----------------------------------------------------------
  void SetTimeSource(std::function<Micros()> now) { m_now = std::move(now); }
  Micros Now() const { return m_now ? m_now() : 0; }

  // Bytes from the host, in the order sent; a command may span several calls
  // and one call may carry several commands.
  void Write(const uint8_t* data, size_t size);
  void Write(std::initializer_list<uint8_t> bytes) { Write(bytes.begin(), bytes.size()); }
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  void Write(std::string_view bytes) { Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

  // The reset line (DTR). Going to the reset level holds the board in reset
  // and drops whatever it had not sent; coming back to the run level boots it,
  // and it identifies itself with 'B' + model.
  void SetResetLine(bool level);
  bool ResetLine() const { return m_line; }
  // A host without a reset line (a pseudo-terminal) opened the port: the
  // board identifies itself as after a reset.
  void HostAttached();
  // Reset at once and boot again (the reset button on the board).
  void PressReset();

  // Bytes queued for the host.
  size_t OutputSize() const { return m_out.size(); }
  // When the first queued byte has crossed the wire; kNever when none.
  Micros NextOutputTime() const { return m_out.empty() ? kNever : m_out.front().ready; }
  // Take every byte that has crossed the wire by `now`.
  std::vector<uint8_t> TakeOutput(Micros now);
  std::vector<uint8_t> TakeAllOutput();  // ignoring time
  void DropOutput() { m_out.clear(); }
  // Called whenever the board queues bytes (so that a transport can schedule
  // their delivery).
  void SetOutputListener(std::function<void()> listener) { m_listener = std::move(listener); }

  // Pace the answers at the line rate: bytesPerSecond is the baud rate over
  // 10 (8N1: start bit, 8 data bits, stop bit), 1920 at 19200 baud.
  void SetPacing(bool on, int bytesPerSecond = 1920);
  bool Pacing() const { return m_pacing; }
  BoardTimings& Timings() { return m_timings; }

  // ---- The model and the socket -------------------------------------------
  int Model() const { return m_model; }
  void SetModel(int model) { m_model = model; }
  bool RunLevel() const { return m_runLevel; }
  void SetRunLevel(bool level);
  BoardMode Mode() const { return m_mode; }

  bool ChipPresent() const { return m_present; }
  SimChip& Chip() { return m_chip; }
  const SimChip& Chip() const { return m_chip; }
  // Put a chip into the socket (the last one removed, or a new one).
  void InsertChip();
  void InsertChip(SimChip chip);
  void RemoveChip();
  // The parameters of the last command 0x03.
  const ChipParams& Params() const { return m_params; }
  bool VoltagesOn() const { return m_voltages; }

  // ---- Fault injection ------------------------------------------------------
  // Each fault stays until ClearFaults() unless said otherwise. A command is
  // named by its byte; kAnyCommand counts every command.
  static constexpr int kAnyCommand = -1;
  // From the n-th matching command on (counted from now), the board answers
  // nothing until it is reset. 'P' sent to the idle board counts as command 0x50.
  void SilenceFrom(int command, int occurrence = 1);
  // The n-th matching command is answered with `reply` instead (once).
  void ReplaceReply(int command, std::vector<uint8_t> reply, int occurrence = 1);
  // Programming the word at `address` fails: the board answers 'N', the
  // address one past it and the word read back (by default the written word
  // with its lowest bit flipped).
  void FailProgramAt(uint16_t address, std::optional<uint16_t> readBack = std::nullopt);
  // Read-back of ROM word / EEPROM byte at `address` comes back XORed with the
  // mask (the chip itself is right; the read is not).
  void FlipRomWordOnRead(uint16_t address, uint16_t xorMask = 0x0001);
  void FlipEepromByteOnRead(uint16_t address, uint8_t xorMask = 0x01);
  // The answer to the model query 0x14 (a wrong model, 'X', a byte above 5).
  void SetModelReply(std::optional<uint8_t> reply) { m_modelReply = reply; }
  // Demonstrations without hardware: a user who always puts the chip the
  // program asks for into the socket. When set, each chip parameter block
  // gives the chip in the socket what this returns: its device ID and what
  // an erase leaves in its configuration words (a chip still erased takes
  // them at once). Nothing returned: the chip stays as it is.
  void SetSocketIdentity(std::function<std::optional<SocketChip>()> chip) { m_socketIdentity = std::move(chip); }
  // The calibration write (0x0A/0x18) fails with 'C' or 'F'.
  void FailCalibrationWrite(char code) { m_calFail = code; }
  // The n-th configuration read (0x0D) answers 0x00 in place of 'C' (once).
  void ConfigReplyLeadingZero(int occurrence = 1);
  // The debug vector write answers 'N'.
  void FailDebugWrite(bool fail = true) { m_debugFail = fail; }
  // The firmware does not know this command (an older version): it waits for
  // the probe and answers "??".
  void Unsupported(uint8_t command) { m_unsupported.push_back(command); }
  // A disturbed line: `count` pseudo-random bytes go out at once, whatever the
  // board is doing (at the line rate when pacing).
  void InjectNoise(size_t count, uint32_t seed = 1);
  // A noisy line: every byte, in either direction, has one bit flipped with
  // `probability` (0 switches it off). Seeded, so a run repeats exactly; each
  // flip is noted in the transcript. Stays until ClearFaults().
  void SetLineNoise(double probability, uint64_t seed = 1);
  double LineNoise() const { return m_noise; }
  // A lossy line: every byte, in either direction, is lost with `probability`
  // (an overrun, a framing error); seeded and noted like the noise.
  void SetLineLoss(double probability, uint64_t seed = 1);
  // One flip where a test wants it: the `offset`-th host byte after the next
  // command byte `command` (1 = the first parameter byte) arrives XORed with `mask`.
  void FlipHostByteAfter(uint8_t command, size_t offset, uint8_t mask = 0x01);
  // Bytes changed or lost on the line so far (noise, loss or a single flip), both ways.
  int LineFlips() const { return m_lineFlips; }
  void ClearFaults();

  // ---- Observation ----------------------------------------------------------
  // Every command byte the board acted on, in order ('P' from idle as 0x50).
  const std::vector<uint8_t>& Commands() const { return m_commands; }
  int CommandCount(uint8_t command) const;
  int Identifications() const { return m_identifications; }
  int StrayBytes() const { return m_stray; }  // bytes ignored while idle
  // The transcript: every byte both ways, and notes. Off by default in long
  // runs: set a sink to stream it, or keep it in memory.
  void SetTranscriptKept(bool keep) { m_keepTranscript = keep; }
  void SetTranscriptSink(std::function<void(const TranscriptEntry&)> sink) { m_sink = std::move(sink); }
  const std::vector<TranscriptEntry>& Transcript() const { return m_transcript; }
  void ClearTranscript() { m_transcript.clear(); }
  std::string TranscriptText() const;
  static std::string FormatEntry(const TranscriptEntry& entry);
  void Note(const std::string& text);

 private:
  struct OutByte {
    uint8_t value;
    Micros ready;
  };
  struct ReplyFault {
    enum Kind { Silence, Replace, LeadingZero } kind;
    int command;
    int remaining;  // matching commands still to pass before it acts
    std::vector<uint8_t> reply;
  };

  void Byte(uint8_t b);
  void StartCommand(uint8_t cmd);
  void RunCommand();
  // One member per command or group of commands; `a` is the command's parameter bytes.
  void LeaveCommandMode();                         // 0x01
  void TakeChipParams(const uint8_t* a);           // 0x03
  void SwitchVoltages(bool on);                    // 0x04, 0x05, 0x06
  void StartProgramming(const uint8_t* a, BoardMode dataMode);  // 0x07, 0x08
  void WriteIdAndConfiguration(const uint8_t* a);  // 0x09
  void StoreConfigurationWords(const uint8_t* a);  // 0x09, 0x11
  void WriteCalibration(const uint8_t* a);         // 0x0A, 0x18
  void ReadRom();                                  // 0x0B
  void ReadEeprom();                               // 0x0C
  void ReadConfiguration();                        // 0x0D
  void EraseChip();                                // 0x0E
  void CheckRomBlank(uint8_t blankHigh);           // 0x0F
  void CheckEepromBlank();                         // 0x10
  void WaitForSocket(bool insert);                 // 0x12, 0x13
  void ReportModel();                              // 0x14
  void WriteDebugVector(const uint8_t* a);         // 0x16
  void ReadDebugVector();                          // 0x17
  void RomBlock();
  void EepromPair();
  void Boot();
  void EnterReset();
  bool ApplyCommandFaults(uint8_t cmd);  // true when the command is to be swallowed
  void Emit(std::vector<uint8_t> bytes, Micros delay = -1);
  void Emit(uint8_t b, Micros delay = -1) { Emit(std::vector<uint8_t>{b}, delay); }
  void Record(TranscriptEntry::Kind kind, const uint8_t* data, size_t size, std::string note = {});
  void ShapeChip();
  uint16_t ReadWord(size_t address) const;
  bool WriteWord(size_t address, uint16_t value);  // false when the cell does not take the value
  uint16_t Masked(uint16_t v) const { return static_cast<uint16_t>(v & m_params.wordMask()); }
  std::array<uint8_t, 27> ConfigReply() const;
  void FinishSocketWait();
  uint8_t LineByte(uint8_t b, bool fromHost);  // the byte as the line delivers it
  bool LineLoses(uint8_t b, bool fromHost);    // the line loses this byte

  std::function<Micros()> m_now;
  std::function<void()> m_listener;
  std::function<void(const TranscriptEntry&)> m_sink;
  int m_model;
  bool m_runLevel;
  bool m_line;  // the reset line as the host drives it
  BoardMode m_mode = BoardMode::Idle;
  BoardTimings m_timings;
  bool m_pacing = false;
  int m_rate = 1920;
  Micros m_lineStart = 0;  // first byte time of the current burst on the wire
  int64_t m_lineBytes = 0; // bytes sent in that burst
  Micros m_cursor = 0;     // when the last queued byte has crossed the wire
  std::deque<OutByte> m_out;

  ChipParams m_params;
  SimChip m_chip;
  SimChip m_removed;  // the chip InsertChip() puts back
  bool m_present = true;
  bool m_voltages = false;

  uint8_t m_cmd = 0;
  size_t m_need = 0;
  std::vector<uint8_t> m_arg;
  size_t m_count = 0;    // words or bytes to program
  size_t m_done = 0;     // words or bytes programmed
  bool m_waitInsert = false;

  std::vector<ReplyFault> m_faults;
  std::optional<uint8_t> m_modelReply;
  std::function<std::optional<SocketChip>()> m_socketIdentity;
  std::optional<uint16_t> m_failAddress;
  std::optional<uint16_t> m_failReadBack;
  std::vector<std::pair<uint16_t, uint16_t>> m_romFlips;
  std::vector<std::pair<uint16_t, uint8_t>> m_eepromFlips;
  char m_calFail = 0;
  bool m_debugFail = false;
  std::vector<uint8_t> m_unsupported;
  std::optional<std::vector<uint8_t>> m_replaceNext;  // set by a Replace fault for the running command
  double m_noise = 0;
  uint64_t m_noiseState = 0;
  int m_lineFlips = 0;
  double m_loss = 0;
  uint64_t m_lossState = 0;
  struct HostFlip {
    uint8_t command;
    size_t offset;
    uint8_t mask;
    size_t countdown;  // host bytes still to pass; 0 until the command arrives
  };
  std::optional<HostFlip> m_hostFlip;

  std::vector<uint8_t> m_commands;
  int m_identifications = 0;
  int m_stray = 0;
  bool m_keepTranscript = true;
  std::vector<TranscriptEntry> m_transcript;
};

}  // namespace burnwell::vboard
