#pragma once
// The controller and its engine against a scripted link: the test plays the board by hand,
// checking what the engine sent since the last exchange and answering it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controller.h"
#include "tests/support/chips.h"
#include "tests/support/fakes.h"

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
      v = c <= '9' ? c - '0' : c - 'A' + 10;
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

struct EngineFixture : ::testing::Test {
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c{link, clock, op, "/tmp/burnwell-engine-test"};
  size_t seen = 0;  // bytes of link.sent already checked

  EngineFixture() {
    c.app().StartupPending = false;
    link.SetActive(true);
    c.app().AutoUpdateFiles = false;
    // The programming sequence as the board's protocol has it; the ROM
    // read-back after programming has tests of its own.
    c.app().VerifyAfterProgram = false;
    Use(MidRangeChip());
  }

  void Use(const ChipDefinition& d) {
    c.chip() = d;
    c.view().chipEntries = {d.ChipName};
    c.view().chipIndex = 0;
    c.image() = MemoryImage{};
    c.image().IdDigits = d.is16Bit() ? "FFFFFFFF" : "FFFF";
    c.image().IdMaxLength = d.is16Bit() ? 8 : 4;
    for (size_t k = 1; k <= 7; ++k) c.image().FuseWords[k] = d.FUSEblank[k];
  }
  // A full image: every word `fill`, EEPROM counting up.
  void FillImage(int fill) {
    c.image().RomWords.assign(static_cast<size_t>(c.chip().ROMsize), static_cast<uint16_t>(fill));
    c.image().EepromBytes.clear();
    for (int i = 0; i < c.chip().EEPROMsize; ++i) c.image().EepromBytes.push_back(static_cast<uint8_t>(i));
  }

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
  // The outcome of the last board command (fails the test when there is none).
  Outcome Last() const {
    EXPECT_TRUE(c.lastOutcome().has_value());
    return c.lastOutcome().value_or(Outcome{});
  }
  Bytes ParamsOf(const ChipDefinition& d, int power) {
    return B({'P', 0x03, d.ROMsize >> 8, d.ROMsize & 0xFF, d.EEPROMsize >> 8, d.EEPROMsize & 0xFF, d.CoreType,
              d.ChipFlags, d.ProgramDelay, power, d.EraseMode, d.ProgramTries, d.OverProgram});
  }
  // A Verify of the image (filled when empty): an operation whose handshake
  // ends with the V-step into its ROM read.
  void StartVerify() {
    if (c.image().empty()) FillImage(c.chip().ROMblank);
    c.VerfButtClick();
  }
  bool Running() const { return c.OperationRunning(); }
  // Run the handshake of an operation just started, up to the V-step into its target.
  void Handshake(const Bytes& config, int model = 1) {
    Sent();
    Rx("PI");
    Exchange(B({0x14}), B({model}));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0D}), config);
    Exchange(c.chip().is16Bit() ? B({0x02, 'v'}) : B({0x05}), S("v"));
  }
};

}  // namespace burnwell::testing
