#pragma once
// One board session against a scripted link: the test plays the board by hand,
// checking what the engine sent since the last exchange and answering it, and
// a recording listener stands where a front would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hex_text.h"
#include "image/memory_image.h"
#include "session/board_session.h"
#include "tests/support/chips.h"
#include "tests/support/fakes.h"
#include "tests/support/recording_listener.h"

namespace burnwell::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}
inline Bytes S(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Chip definitions as chip selection leaves them (the fields the engine reads).
inline ChipDefinition MidRangeChip() {  // a 14-bit flash chip with EEPROM
  return WithTraits(MakeChip("16F628A", BIT14_B, 0x3FFF, 0x800, 0x80, {0x3FFF}),
                    {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x1060});
}

inline ChipDefinition Pic18Chip() {  // a 16-bit chip
  return WithTraits(
      MakeChip("18F452", BIT16_A, 0xFFFF, 0x4000, 0x100, {0x27FF, 0x0F0F, 0x0100, 0x0085, 0xC00F, 0xE00F, 0x400F}),
      {.powerSequence = 3, .programDelay = 3, .eraseMode = 3, .chipId = 0x0420, .chipFlags = kFlagBit16A});
}

inline ChipDefinition BaselineChip() {  // a 12-bit chip with a calibration word, no EEPROM
  ChipDefinition d = WithTraits(MakeChip("12F508", BIT12_B, 0x0FFF, 0x200, 0, {0x0FFF}),
                                {.powerSequence = 4, .programDelay = 2, .eraseMode = 1, .chipFlags = kFlagCalWord});
  d.CALword = true;
  return d;
}

inline ChipDefinition Bit14FChip() {  // CoreType BIT14_F: ROM and EEPROM verified before the configuration
  ChipDefinition d = MidRangeChip();
  d.ChipName = "16F88";
  d.CoreType = BIT14_F;
  d.ROMsize = 0x1000;
  d.EEPROMsize = 0x100;
  d.FUSEblank = {0, 0x3FFF, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  d.FuseCount = 2;
  d.ChipID = 0x0760;
  return d;
}

// A configuration reply: 'C' + 26 bytes from a chip word, ID digits,
// configuration words and the calibration word.
inline Bytes ConfigReply(int chipWord, const std::string& id, std::vector<int> config, int calibration = 0x34FF) {
  Bytes r(27, 0xFF);
  r[0] = 'C';
  r[1] = static_cast<uint8_t>(chipWord);
  r[2] = static_cast<uint8_t>(chipWord >> 8);
  for (size_t i = 0; i < 8; ++i) {
    int v = 0x0F;
    if (i < id.size()) {
      const char c = id[i];
      v = HexDigitValue(c);
    }
    r[3 + i] = static_cast<uint8_t>(v);
  }
  config.resize(7, 0xFFFF);
  for (size_t k = 0; k < 7; ++k) {
    r[11 + 2 * k] = static_cast<uint8_t>(config[k]);
    r[12 + 2 * k] = static_cast<uint8_t>(config[k] >> 8);
  }
  r[25] = static_cast<uint8_t>(calibration);
  r[26] = static_cast<uint8_t>(calibration >> 8);
  return r;
}

inline Bytes ParamsOf(const ChipDefinition& d, int power) {
  return B({'P', 0x03, d.ROMsize >> 8, d.ROMsize & 0xFF, d.EEPROMsize >> 8, d.EEPROMsize & 0xFF, d.CoreType, d.ChipFlags,
            d.ProgramDelay, power, d.EraseMode, d.ProgramTries, d.OverProgram});
}

// The board's side of an exchange, played by hand on a fake link and clock.
struct ScriptedBoard {
  FakeLink link;
  FakeClock clock;
  size_t seen = 0;  // bytes of link.sent already checked

  // What the engine sent since the last call.
  Bytes Sent() {
    Bytes out(link.sent.begin() + static_cast<std::ptrdiff_t>(seen), link.sent.end());
    seen = link.sent.size();
    return out;
  }
  // Expect exactly `expected` on the wire since the last exchange, then answer.
  void Exchange(const Bytes& expected, const Bytes& reply) {
    ASSERT_EQ(Sent(), expected);
    link.Receive(reply);
  }
  void Rx(const Bytes& reply) { link.Receive(reply); }
  void Rx(const std::string& reply) { link.Receive(reply); }
  // n times 100 ms of virtual time: watchdog ticks and timed waits fall due.
  void Ticks(int n) { clock.tick(n); }
};

// One board session (interactive, as the main window runs it) on the
// scripted board. The chip, the image and the settings are the test's; each
// start hands them to the session as a front does.
struct EngineFixture : ::testing::Test, ScriptedBoard {
  RecordingListener rec;
  BoardSession session{link, clock, rec};
  ChipDefinition chip;
  MemoryImage& image = session.image();
  RunSettings settings;

  EngineFixture() {
    rec.engine = &session.engine();
    rec.unscripted = [](const Question& q) -> std::optional<MsgAnswer> {
      ADD_FAILURE() << "unexpected question: " << ScriptedOperator::Printable(q.text);
      return q.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel : MsgAnswer::No;
    };
    link.SetActive(true);
    // The programming sequence as the board's protocol has it; the ROM
    // read-back after programming has tests of its own.
    settings.verifyAfterProgram = false;
    Use(MidRangeChip());
  }

  Engine& engine() { return session.engine(); }

  void Use(const ChipDefinition& d) {
    chip = d;
    image = MemoryImage{};
    image.IdDigits = d.is16Bit() ? "FFFFFFFF" : "FFFF";
    image.IdMaxLength = d.is16Bit() ? 8 : 4;
    for (size_t k = 1; k <= 7; ++k) image.FuseWords[k] = d.FUSEblank[k];
  }
  // A full image: every word `fill`, EEPROM counting up.
  void FillImage(int fill) {
    image.RomWords.assign(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(fill));
    image.EepromBytes.clear();
    for (int i = 0; i < chip.EEPROMsize; ++i) image.EepromBytes.push_back(static_cast<uint8_t>(i));
  }

  // The settings and the chip to the session (as a front does before each command).
  void Apply() {
    session.setSettings(settings);
    session.selectChip(chip, chip.ChipName);
  }
  // Starts `op` as a front does once its own checks are passed: programming
  // works on the image's extents, a read on an emptied image. False when the
  // engine refused (busy, port closed); a refused start touches nothing of
  // the running operation.
  bool Start(Operation op) {
    if (engine().busy()) return session.begin(op);
    Apply();
    rec.outcomes.clear();  // a new command: the last outcome is the one it ends in
    if (op == Operation::Program) {
      const ImageExtents ext = ComputeProgrammingExtents(image, chip);
      image.RomExtent = ext.rom;
      image.EepromExtent = ext.eeprom;
    }
    if (op == Operation::Read) ResetImageData(image, chip, false, true);
    return session.begin(op);
  }
  // Auto Program: the chip inserted is programmed (the loop's step, past the
  // busy guard: the loop is running).
  void ProgramInsertedChip() {
    Apply();
    const ImageExtents ext = ComputeProgrammingExtents(image, chip);
    image.RomExtent = ext.rom;
    image.EepromExtent = ext.eeprom;
    session.begin(Operation::Program);
  }
  // The reset pulse, then the board's identification.
  void Reset() {
    Apply();
    engine().beginReset();
  }
  // Ends whatever runs (the front's stop), with or without "Ready".
  void Stop(bool showReady) { engine().stop(showReady); }
  void Cancel() { engine().cancel(); }

  // The outcome of the last board command (fails the test when there is none).
  Outcome Last() const {
    EXPECT_FALSE(rec.outcomes.empty());
    return rec.lastOutcome().value_or(Outcome{});
  }
  Bytes ParamsOf(const ChipDefinition& d, int power) { return testing::ParamsOf(d, power); }
  // A Verify of the image (filled when empty): an operation whose handshake
  // ends with the V-step into its ROM read.
  void StartVerify() {
    if (image.empty()) FillImage(chip.ROMblank);
    Start(Operation::Verify);
  }
  bool Running() const { return session.engine().busy(); }
  // Run the handshake of an operation just started, up to the V-step into its target.
  void Handshake(const Bytes& config, int model = 1) {
    Sent();
    Rx("PI");
    Exchange(B({0x14}), B({model}));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0D}), config);
    Exchange(chip.is16Bit() ? B({0x02, 'v'}) : B({0x05}), S("v"));
  }
};

}  // namespace burnwell::testing
