// Engines as plain objects: several side by side in one thread on one clock,
// each with its own virtual board, and a question that holds an operation
// until the answer comes, however late.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "image/memory_image.h"
#include "protocol/engine.h"
#include "tests/protocol/engine_fixture.h"
#include "tests/support/recording_listener.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell {
// Test listings show an answer by its button.
void PrintTo(MsgAnswer a, std::ostream* os) {
  *os << (a == MsgAnswer::Yes ? "Yes" : a == MsgAnswer::No ? "No" : a == MsgAnswer::Cancel ? "Cancel" : "Ok");
}
}  // namespace burnwell

namespace burnwell::testing {
namespace {

// One programmer board on its own link, with its engine.
struct Station {
  Station(FakeClock& clock, int model) : board(model), link(board), engine(link, clock, listener) {
    listener.engine = &engine;
    // Every question agreed to (OK boxes acknowledged).
    listener.unscripted = [](const Question&) -> std::optional<MsgAnswer> { return MsgAnswer::Yes; };
    board.SetTimeSource([&clock] { return static_cast<vboard::Micros>(clock.nowUs()); });
    board.SetPacing(true);  // answers at the line rate: long streams arrive in many events
    link.SetRxLatency(2'000);
    EngineSettings s;
    s.boardModel = model;
    engine.setSettings(s);
  }
  vboard::VirtualBoard board;
  vboard::VirtualBoardLink link;
  RecordingListener listener;
  Engine engine;
  int deliveries = 0;
};

// A chip for the socket: erased, with the device ID the handshake expects
// (or another one).
vboard::SimChip BlankChip(const ChipDefinition& d, uint16_t deviceId) {
  vboard::SimChip chip = vboard::SimChip::Blank(deviceId);
  for (size_t k = 0; k < 7; ++k) chip.configErased[k] = static_cast<uint16_t>(d.FUSEblank[k + 1]);
  chip.Erase();
  return chip;
}

// An image worth programming, every word different from blank; `seed` makes two apart.
MemoryImage PatternImage(const ChipDefinition& d, unsigned seed, const std::string& id, int fuse1) {
  MemoryImage image;
  ResetImageData(image, d, true, true);
  for (size_t a = 0; a < image.RomWords.size(); ++a)
    image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + seed * 0x1234u + 1) & 0x3FFEu);
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + seed);
  image.IdDigits = id;
  image.FuseWords[1] = fuse1;
  const ImageExtents ext = ComputeProgrammingExtents(image, d);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  return image;
}

int Digit(char c) { return HexDigitValue(c); }

// The chip in a socket holds the image.
void ExpectChipHolds(const vboard::SimChip& chip, const MemoryImage& image) {
  ASSERT_GE(chip.rom.size(), image.RomWords.size());
  for (size_t a = 0; a < image.RomWords.size(); ++a) {
    ASSERT_EQ(chip.rom[a] & 0x3FFF, image.RomWords[a]) << "ROM word " << a;
  }
  ASSERT_GE(chip.eeprom.size(), image.EepromBytes.size());
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) ASSERT_EQ(chip.eeprom[e], image.EepromBytes[e]) << "EEPROM " << e;
  for (size_t i = 0; i < image.IdDigits.size(); ++i) EXPECT_EQ(chip.id[i] & 0x0F, Digit(image.IdDigits[i])) << "ID " << i;
  EXPECT_EQ(chip.config[0] & 0x3FFF, image.FuseWords[1]);
}

// The chip in a socket as a read should find it: what the image says.
void PutImageOnChip(vboard::SimChip& chip, const MemoryImage& image) {
  for (size_t a = 0; a < image.RomWords.size(); ++a) chip.SetRom(a, image.RomWords[a]);
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) chip.SetEeprom(e, image.EepromBytes[e]);
  for (size_t i = 0; i < image.IdDigits.size(); ++i) chip.id[i] = static_cast<uint8_t>(0xF0 | Digit(image.IdDigits[i]));
  chip.config[0] = static_cast<uint16_t>(image.FuseWords[1]);
}

// Several stations driven by one loop on one clock. Each step delivers the
// receive event that is due first (taking turns on a tie), else fires the
// timer that is due first, else moves time on to the next of the two.
struct EngineInstances : ::testing::Test {
  FakeClock clock;
  std::vector<std::unique_ptr<Station>> stations;
  std::vector<size_t> deliveryOrder;  // the station of each receive event, in order

  Station& Add(int model = 1) {
    stations.push_back(std::make_unique<Station>(clock, model));
    return *stations.back();
  }

  bool Step(long long limitUs) {
    const long long now = clock.nowUs();
    size_t due = stations.size();
    vboard::Micros first = vboard::kNever;
    const size_t last = deliveryOrder.empty() ? stations.size() : deliveryOrder.back();
    for (size_t i = 0; i < stations.size(); ++i) {
      const vboard::Micros t = stations[i]->link.NextDeliveryTime();
      if (t == vboard::kNever) continue;
      if (t < first || (t == first && due == last)) {
        first = t;
        due = i;
      }
    }
    if (due < stations.size() && first <= now) {
      if (stations[due]->link.Deliver()) {
        ++stations[due]->deliveries;
        deliveryOrder.push_back(due);
      }
      return true;
    }
    if (clock.fireOneDue()) return true;
    long long next = first == vboard::kNever ? ManualClock::kNever : static_cast<long long>(first);
    const long long timer = clock.nextDueUs();
    if (timer != ManualClock::kNever && (next == ManualClock::kNever || timer < next)) next = timer;
    if (next == ManualClock::kNever) return false;
    if (next > limitUs) {
      clock.setNowUs(std::max(now, limitUs));
      return false;
    }
    clock.setNowUs(next);
    return true;
  }
  bool Idle() const {
    for (const auto& s : stations)
      if (s->engine.busy() || s->link.NextDeliveryTime() != vboard::kNever) return false;
    return true;
  }
  // Until every engine is idle; false when the limit (virtual ms) came first.
  bool Run(long long limitMs = 120'000) {
    const long long limit = clock.nowUs() + limitMs * 1000;
    while (!Idle() && Step(limit)) {
    }
    return Idle();
  }
  bool RunUntil(const std::function<bool()>& pred, long long limitMs = 120'000) {
    const long long limit = clock.nowUs() + limitMs * 1000;
    while (!pred()) {
      if (!Step(limit)) return pred();
    }
    return true;
  }
  // Let `ms` of virtual time pass, handling everything that falls due.
  void Advance(long long ms) {
    const long long target = clock.nowUs() + ms * 1000;
    while (Step(target)) {
    }
    clock.setNowUs(target);
  }

  // Open each station's port and let its board identify itself after a reset.
  void Connect() {
    for (auto& s : stations) {
      s->link.SetActive(true);
      s->engine.beginReset();
    }
    ASSERT_TRUE(Run());
    for (auto& s : stations) {
      ASSERT_EQ(s->listener.outcomes.size(), 1u);
      EXPECT_EQ(s->listener.outcomes[0].operation, Operation::Reset);
      EXPECT_EQ(s->listener.outcomes[0].kind, OutcomeKind::Done);
      s->listener.outcomes.clear();
      s->listener.sent.clear();
    }
    deliveryOrder.clear();
  }
};

TEST_F(EngineInstances, ProgramOnOneBoardWhileReadingAnother) {
  const ChipDefinition d = MidRangeChip();
  Station& writer = Add();
  Station& reader = Add();
  Connect();

  const MemoryImage first = PatternImage(d, 1, "1A2B", 0x3F31);
  const MemoryImage second = PatternImage(d, 2, "C3D4", 0x3F32);
  writer.board.Chip() = BlankChip(d, static_cast<uint16_t>(d.ChipID));
  reader.board.Chip() = BlankChip(d, static_cast<uint16_t>(d.ChipID));
  PutImageOnChip(reader.board.Chip(), second);

  // Round 1: `first` goes onto the writer's chip while the reader reads `second`.
  // Round 2: the chip just programmed moves to the reader, a blank one into the
  // writer, and each board's run swaps roles of data.
  struct Round {
    const MemoryImage& program;
    const MemoryImage& expectRead;
  } rounds[] = {{first, second}, {second, first}};
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const Round& round = rounds[r];
    if (r == 1) {
      reader.board.Chip() = writer.board.Chip();
      writer.board.Chip() = BlankChip(d, static_cast<uint16_t>(d.ChipID));
    }
    MemoryImage toProgram = round.program;
    MemoryImage readBack;
    ResetImageData(readBack, d, false, true);
    deliveryOrder.clear();
    ASSERT_TRUE(writer.engine.beginProgram(d, "16F628A", toProgram));
    ASSERT_TRUE(reader.engine.beginRead(d, "16F628A", readBack));
    // One engine at a time: a second operation on a busy engine is refused.
    EXPECT_FALSE(writer.engine.beginRead(d, "16F628A", readBack));
    ASSERT_TRUE(Run()) << writer.board.TranscriptText();

    ASSERT_EQ(writer.listener.outcomes.size(), 1u);
    ASSERT_EQ(reader.listener.outcomes.size(), 1u);
    const Outcome& programmed = writer.listener.outcomes[0];
    const Outcome& read = reader.listener.outcomes[0];
    EXPECT_EQ(programmed.operation, Operation::Program);
    EXPECT_EQ(programmed.kind, OutcomeKind::Done) << programmed.conclusion;
    EXPECT_EQ(programmed.messages, std::vector<std::string>{"Programming complete."});
    EXPECT_EQ(read.operation, Operation::Read);
    EXPECT_EQ(read.kind, OutcomeKind::Done) << read.conclusion;
    EXPECT_TRUE(read.messages.empty());
    // Each engine's byte counts are its own board's.
    EXPECT_GT(programmed.bytesSent, read.bytesSent);
    EXPECT_GT(read.bytesReceived, 2u * 0x800);

    ExpectChipHolds(writer.board.Chip(), round.program);
    EXPECT_EQ(readBack.RomWords, round.expectRead.RomWords);
    EXPECT_EQ(readBack.EepromBytes, round.expectRead.EepromBytes);
    EXPECT_EQ(readBack.IdDigits, round.expectRead.IdDigits);
    EXPECT_EQ(readBack.FuseWords[1], round.expectRead.FuseWords[1]);
    // The reader only read: its chip is as it was.
    EXPECT_EQ(reader.board.CommandCount(0x07), 0);
    EXPECT_EQ(reader.board.CommandCount(0x0E), 0);

    // The two runs overlapped: each received events before the other's last one.
    std::vector<size_t> firstAt(2, SIZE_MAX), lastAt(2, 0);
    for (size_t i = 0; i < deliveryOrder.size(); ++i) {
      firstAt[deliveryOrder[i]] = std::min(firstAt[deliveryOrder[i]], i);
      lastAt[deliveryOrder[i]] = i;
    }
    EXPECT_LT(firstAt[0], lastAt[1]);
    EXPECT_LT(firstAt[1], lastAt[0]);
    size_t switches = 0;
    for (size_t i = 1; i < deliveryOrder.size(); ++i) switches += deliveryOrder[i] != deliveryOrder[i - 1];
    EXPECT_GT(switches, 10u);

    writer.listener.outcomes.clear();
    reader.listener.outcomes.clear();
  }
  EXPECT_EQ(writer.board.CommandCount(0x3F), 0);  // no probe: nobody was kept waiting
  EXPECT_EQ(reader.board.CommandCount(0x3F), 0);
}

// The question that holds an operation, answered long after it was asked.
struct LateAnswer : EngineInstances, ::testing::WithParamInterface<MsgAnswer> {};

TEST_P(LateAnswer, UnrecognisedProcessorWaitsForTheAnswer) {
  const MsgAnswer answer = GetParam();
  const ChipDefinition d = MidRangeChip();
  Station& asked = Add();
  Station& other = Add();  // keeps bytes and timers coming meanwhile
  Connect();
  // A chip the board does not identify as the selected one.
  asked.board.Chip() = BlankChip(d, 0x2040);
  other.board.Chip() = BlankChip(d, static_cast<uint16_t>(d.ChipID));
  PutImageOnChip(other.board.Chip(), PatternImage(d, 3, "0F0F", 0x3F00));
  // Boxes with only OK are answered at once; questions wait for the test.
  asked.listener.unscripted = [](const Question&) -> std::optional<MsgAnswer> { return std::nullopt; };

  MemoryImage image = PatternImage(d, 4, "5A5A", 0x3F35);
  MemoryImage readBack;
  ResetImageData(readBack, d, false, true);
  ASSERT_TRUE(asked.engine.beginProgram(d, "16F628A", image));
  ASSERT_TRUE(RunUntil([&] { return asked.engine.awaitingAnswer(); }));
  ASSERT_EQ(asked.listener.questions.size(), 1u);
  EXPECT_EQ(asked.listener.questions[0].text,
            "The programmer does not recognise the [16F628A] processor\r\rContinue anyway?");
  EXPECT_EQ(asked.listener.questions[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(asked.listener.statusLine, "Confirming...");

  // Meanwhile: the other board reads a whole chip and ten seconds pass.
  const size_t sentBefore = asked.listener.sent.size();
  const size_t commandsBefore = asked.board.Commands().size();
  const size_t linesBefore = asked.link.LineLog().size();
  const int deliveriesBefore = asked.deliveries;
  ASSERT_TRUE(other.engine.beginRead(d, "16F628A", readBack));
  RunUntil([&] { return !other.engine.busy(); });
  ASSERT_EQ(other.listener.outcomes.size(), 1u);
  EXPECT_EQ(other.listener.outcomes[0].kind, OutcomeKind::Done);
  EXPECT_GT(other.deliveries, 100);
  Advance(10'000);

  // The asked engine stayed where it was: nothing sent, no probe, no reset, no outcome.
  EXPECT_TRUE(asked.engine.awaitingAnswer());
  EXPECT_TRUE(asked.engine.busy());
  EXPECT_EQ(asked.listener.sent.size(), sentBefore);
  EXPECT_EQ(asked.board.Commands().size(), commandsBefore);
  EXPECT_EQ(asked.board.CommandCount(0x3F), 0);
  EXPECT_EQ(asked.link.LineLog().size(), linesBefore);
  EXPECT_EQ(asked.deliveries, deliveriesBefore);
  EXPECT_TRUE(asked.listener.outcomes.empty());
  EXPECT_EQ(asked.listener.questions.size(), 1u);

  // The answer, from outside any engine call.
  asked.engine.answer(answer);
  EXPECT_FALSE(asked.engine.awaitingAnswer());
  ASSERT_TRUE(Run());
  ASSERT_EQ(asked.listener.outcomes.size(), 1u);
  const Outcome& o = asked.listener.outcomes[0];
  EXPECT_EQ(o.operation, Operation::Program);
  ASSERT_TRUE(o.chip.has_value());
  EXPECT_EQ(o.chip->deviceId, 0x2040);
  if (answer == MsgAnswer::Yes) {
    EXPECT_EQ(o.kind, OutcomeKind::Done) << o.conclusion;
    EXPECT_EQ(o.messages.back(), "Programming complete.");
    ExpectChipHolds(asked.board.Chip(), image);
  } else {
    // Command mode is left at once and the board's 'Q' ends the run.
    EXPECT_EQ(o.kind, OutcomeKind::Declined);
    EXPECT_EQ(o.conclusion, "The programmer does not recognise the [16F628A] processor");
    EXPECT_EQ(Bytes(asked.listener.sent.begin() + static_cast<std::ptrdiff_t>(sentBefore), asked.listener.sent.end()),
              B({0x01}));
    EXPECT_EQ(asked.board.CommandCount(0x07), 0);
    EXPECT_EQ(asked.board.CommandCount(0x0E), 0);
    EXPECT_EQ(asked.board.Chip().rom[0] & 0x3FFF, 0x3FFF);  // untouched
  }
  EXPECT_EQ(asked.board.CommandCount(0x3F), 0);
  // Nothing asked twice; after Yes only the completion box came.
  ASSERT_EQ(asked.listener.questions.size(), answer == MsgAnswer::Yes ? 2u : 1u);
  if (answer == MsgAnswer::Yes) {
    EXPECT_EQ(asked.listener.questions[1].buttons, MsgButtons::Ok);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LateAnswer, ::testing::Values(MsgAnswer::Yes, MsgAnswer::No),
                         [](const ::testing::TestParamInfo<MsgAnswer>& info) {
                           return info.param == MsgAnswer::Yes ? std::string("Yes") : std::string("No");
                         });

}  // namespace
}  // namespace burnwell::testing
