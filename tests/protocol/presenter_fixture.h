#pragma once
// The main window's presenter and its engine against a scripted link: for the
// tests whose subject is the window's side of a board command (the questions
// it asks before anything is sent, its menu marks and labels, the fly window,
// files). The engine's own behaviour is tested through a session
// (tests/protocol/engine_fixture.h).
#include "presenters/controller.h"
#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {

struct PresenterFixture : ::testing::Test, ScriptedBoard {
  ScriptedOperator op;
  Controller c{link, clock, op, "/tmp/burnwell-engine-test"};

  PresenterFixture() {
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

  // The outcome of the last board command (fails the test when there is none).
  Outcome Last() const {
    EXPECT_TRUE(c.lastOutcome().has_value());
    return c.lastOutcome().value_or(Outcome{});
  }
  // A Verify of the image (filled when empty): an operation whose handshake
  // ends with the V-step into its ROM read.
  void StartVerify() {
    if (c.image().empty()) FillImage(c.chip().ROMblank);
    c.commands().VerfButtClick();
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
