// Program keeping the chip's EEPROM, as the board session runs it for every
// front: the read first, then the programming with the chip's bytes; and
// nothing written when the read fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/board_commands.h"
#include "session/board_session.h"
#include "tests/support/chips.h"
#include "tests/support/fakes.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell::testing {
namespace {

// What the front hears, in order.
struct Recorder : BoardSessionListener {
  std::vector<std::string> events;
  std::vector<Outcome> outcomes;
  std::function<void()> onImageChanged;
  void engineStatus(const std::string&, bool) override {}
  void engineProgressMax(int max) override { events.push_back("max " + std::to_string(max)); }
  void engineProgress(int) override {}
  void engineQuestion(const Question&) override { events.push_back("question"); }
  void engineBusy() override {}
  void engineIdle(bool) override {}
  void engineOutcome(const Outcome& o) override {
    outcomes.push_back(o);
    events.push_back(std::string("outcome ") + OperationName(o.operation));
  }
  void engineImageChanged(bool wordsRead) override {
    events.push_back(wordsRead ? "words read" : "image changed");
    if (!wordsRead && onImageChanged) onImageChanged();
  }
};

struct KeepEepromSession : ::testing::Test {
  FakeClock clock;
  vboard::VirtualBoard board{1};
  vboard::VirtualBoardLink link{board};
  Recorder front;
  BoardSession session{link, clock, front, RunMode::CommandLineYes};
  ChipDefinition chip = WithTraits(MakeChip("16F628A", BIT14_B, 0x3FFF, 0x800, 0x80, {0x3FFF}),
                                   {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x1060});
  std::vector<uint8_t> chipEeprom;

  void SetUp() override {
    board.SetTimeSource([this] { return static_cast<vboard::Micros>(clock.nowUs()); });
    link.SetRxLatency(2'000);
    vboard::SimChip sim = vboard::SimChip::Blank(0x1060);
    for (size_t k = 0; k < 7; ++k) sim.configErased[k] = static_cast<uint16_t>(chip.FUSEblank[k + 1]);
    sim.Erase();
    // What a firmware update must not lose: 16 bytes, the rest erased.
    chipEeprom.assign(128, 0xFF);
    for (size_t i = 0; i < 16; ++i) {
      sim.SetEeprom(i, static_cast<uint8_t>(0xA0 + i));
      chipEeprom[i] = static_cast<uint8_t>(0xA0 + i);
    }
    board.Chip() = sim;

    MemoryImage& image = session.image();
    ResetImageData(image, chip, true, true);
    for (size_t a = 0; a < 16; ++a) image.RomWords[a] = static_cast<uint16_t>(0x3000 + a);
    for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 3);
    image.FuseWords[1] = 0x3F31;
    const ImageExtents ext = ComputeProgrammingExtents(image, chip);
    image.RomExtent = ext.rom;
    image.EepromExtent = ext.eeprom;
    RunSettings settings;
    settings.ignoreBlankCheck = true;  // the chip holds EEPROM data: not blank
    session.setSettings(settings);
    session.selectChip(chip, "16F628A");

    link.SetActive(true);
    session.engine().beginReset();
    ASSERT_TRUE(RunWhile([this] { return session.busy(); }));
    front.events.clear();
    front.outcomes.clear();
  }

  // The link's events and the clock's timers in order, while `busy` holds.
  bool RunWhile(const std::function<bool()>& busy) {
    const long long limit = clock.nowUs() + 120'000'000LL;
    while (busy()) {
      const long long now = clock.nowUs();
      const vboard::Micros delivery = link.NextDeliveryTime();
      if (delivery <= now) {
        link.Deliver();
        continue;
      }
      if (clock.fireOneDue()) continue;
      long long next = delivery;
      const long long timer = clock.nextDueUs();
      if (timer != ManualClock::kNever) next = next == vboard::kNever ? timer : std::min<long long>(next, timer);
      if (next == vboard::kNever || next > limit) return false;
      clock.setNowUs(next);
    }
    return true;
  }

  bool Wrote() const {
    for (uint8_t command : board.Commands())
      for (uint8_t write : {board::kEraseChip, board::kProgramRom, board::kProgramEeprom, board::kProgramIdConfig,
                            board::kProgramConfig16})
        if (command == write) return true;
    return false;
  }
};

TEST_F(KeepEepromSession, TheChipsEepromIsProgrammedInPlaceOfTheImages) {
  std::vector<uint8_t> eepromAtImageChange;
  front.onImageChanged = [&] { eepromAtImageChange = session.image().EepromBytes; };
  ASSERT_TRUE(session.beginProgramKeepingEeprom());
  EXPECT_TRUE(session.busy());
  ASSERT_TRUE(RunWhile([this] { return session.busy(); }));

  // The read's own outcome stays inside the session; the front hears the
  // image change (the chip's EEPROM in it) before the programming starts.
  ASSERT_EQ(front.outcomes.size(), 1u);
  EXPECT_EQ(front.outcomes[0].operation, Operation::Program);
  EXPECT_EQ(OutcomeKindName(front.outcomes[0].kind), std::string("done"));
  const auto changed = std::find(front.events.begin(), front.events.end(), "image changed");
  ASSERT_NE(changed, front.events.end());
  EXPECT_EQ(*(changed + 1), "max " + std::to_string(chip.ROMsize));
  EXPECT_EQ(eepromAtImageChange, chipEeprom);
  EXPECT_EQ(board.Chip().eeprom, chipEeprom);
  EXPECT_EQ(board.Chip().rom[3], 0x3003);
  ASSERT_TRUE(session.keptEeprom().has_value());
  EXPECT_EQ(*session.keptEeprom(), "128 EEPROM bytes kept from the chip (16 not blank)");

  // The next operation keeps nothing.
  ASSERT_TRUE(session.begin(Operation::Verify));
  EXPECT_FALSE(session.keptEeprom().has_value());
  ASSERT_TRUE(RunWhile([this] { return session.busy(); }));
}

TEST_F(KeepEepromSession, AReadThatFailsWritesNothing) {
  board.SilenceFrom(0x0B);  // the read of the chip goes quiet
  ASSERT_TRUE(session.beginProgramKeepingEeprom());
  ASSERT_TRUE(RunWhile([this] { return session.busy(); }));

  ASSERT_EQ(front.outcomes.size(), 1u);
  const Outcome& o = front.outcomes[0];
  EXPECT_EQ(o.operation, Operation::Program);
  EXPECT_EQ(OutcomeKindName(o.kind), std::string("no_response"));
  EXPECT_EQ(o.conclusion, kKeepEepromNotRead);
  ASSERT_FALSE(o.messages.empty());
  EXPECT_EQ(o.messages.back(), kKeepEepromNotRead);
  EXPECT_FALSE(Wrote());
  EXPECT_EQ(board.Chip().eeprom, chipEeprom);
  EXPECT_FALSE(session.keptEeprom().has_value());
  EXPECT_FALSE(session.keepingEeprom());
  // The image to program is as it was: nothing of the chip went into it.
  EXPECT_EQ(session.image().EepromBytes[0], 3);
}

}  // namespace
}  // namespace burnwell::testing
