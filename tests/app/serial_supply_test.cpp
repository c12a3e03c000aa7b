// Serial numbers in a run of several boards: each chip gets its own number
// from the store, a chip that fails gives its number up by the policy, and a
// store that stops answering stops further chips: no chip is programmed with
// a number the store did not reserve for it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "presenters/multi_board.h"
#include "production/serial_supply.h"
#include "tests/protocol/engine_fixture.h"
#include "tests/support/gang_rig.h"
#include "virtualboard/virtual_board.h"

namespace burnwell::testing {
namespace {

constexpr uint32_t kSerialWord = 0x7F0;

// An in-memory store that can stop answering after a number of calls.
class MemoryStore final : public SerialStore {
 public:
  explicit MemoryStore(const ChipDefinition& chip, int count) {
    std::string error;
    for (int i = 0; i < count; ++i)
      lotRows.push_back({i, 7000u + static_cast<uint64_t>(i),
                      EncodeSerial(7000u + static_cast<uint64_t>(i), 2, SerialArea::Rom, true, chip, error),
                      SerialState::Free});
  }
  std::string address() const override { return "memory"; }
  bool createLot(const LotInfo&, const std::vector<SerialRow>&, StoreError&) override { return true; }
  std::optional<LotInfo> lot(const std::string&, StoreError&) override { return std::nullopt; }
  std::vector<std::string> lotNames(StoreError&) override { return {}; }
  std::optional<LotCounts> counts(const std::string&, StoreError&) override { return std::nullopt; }
  std::optional<SerialRow> reserve(const std::string&, StoreError& e) override {
    while (hang) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(m);
    if (!answer(e)) return std::nullopt;
    for (auto& r : lotRows)
      if (r.state == SerialState::Free) {
        r.state = SerialState::Reserved;
        return r;
      }
    e.kind = StoreFailure::Exhausted;
    e.message = "exhausted";
    return std::nullopt;
  }
  bool commit(const ChipRecord& r, StoreError& e) override { return settle(r, SerialState::Used, e); }
  bool fail(const ChipRecord& r, FailPolicy p, StoreError& e) override {
    return settle(r, p == FailPolicy::Reuse ? SerialState::Free : SerialState::Void, e);
  }
  bool release(const std::string&, int64_t index, StoreError& e) override {
    std::lock_guard<std::mutex> lock(m);
    if (!answer(e)) return false;
    SerialRow& row = lotRows.at(static_cast<size_t>(index));
    if (row.state == SerialState::Reserved) row.state = SerialState::Free;
    return true;
  }
  std::optional<std::vector<StaleReservation>> stale(const std::string&, StoreError&) override { return {}; }
  bool resolveStale(const std::string&, int64_t, StoreError&) override { return true; }
  std::optional<SerialRow> findUnits(const std::string&, const SerialUnits&, StoreError&) override { return {}; }
  std::optional<ChipRecord> record(const std::string&, int64_t, StoreError&) override { return {}; }
  bool keepImage(const std::string&, const std::string&, StoreError&) override { return true; }
  std::optional<std::string> image(const std::string&, StoreError&) override { return {}; }
  std::optional<std::vector<SerialRow>> rows(const std::string&, StoreError&) override { return lotRows; }

  SerialState stateOf(uint64_t number) {
    std::lock_guard<std::mutex> lock(m);
    for (const auto& r : lotRows)
      if (r.number == number) return r.state;
    return SerialState::Void;
  }

  std::mutex m;
  std::vector<SerialRow> lotRows;
  std::vector<ChipRecord> records;
  int callsLeft = 1 << 30;  // then it stops answering
  std::atomic<bool> hang{false};  // reservations hang until this is cleared

 private:
  bool answer(StoreError& e) {
    if (callsLeft-- > 0) return true;
    e.kind = StoreFailure::Unreachable;
    e.message = "the store stopped answering";
    return false;
  }
  bool settle(const ChipRecord& r, SerialState to, StoreError& e) {
    std::lock_guard<std::mutex> lock(m);
    if (!answer(e)) return false;
    SerialRow& row = lotRows.at(static_cast<size_t>(r.index));
    if (row.state != SerialState::Reserved) return false;
    row.state = to;
    records.push_back(r);
    return true;
  }
};

// A store the supply's thread opens: a view of the test's store.
class StoreView final : public SerialStore {
 public:
  explicit StoreView(MemoryStore& s) : s_(s) {}
  std::string address() const override { return s_.address(); }
  bool createLot(const LotInfo& l, const std::vector<SerialRow>& r, StoreError& e) override { return s_.createLot(l, r, e); }
  std::optional<LotInfo> lot(const std::string& n, StoreError& e) override { return s_.lot(n, e); }
  std::vector<std::string> lotNames(StoreError& e) override { return s_.lotNames(e); }
  std::optional<LotCounts> counts(const std::string& n, StoreError& e) override { return s_.counts(n, e); }
  std::optional<SerialRow> reserve(const std::string& n, StoreError& e) override { return s_.reserve(n, e); }
  bool commit(const ChipRecord& r, StoreError& e) override { return s_.commit(r, e); }
  bool fail(const ChipRecord& r, FailPolicy p, StoreError& e) override { return s_.fail(r, p, e); }
  bool release(const std::string& n, int64_t i, StoreError& e) override { return s_.release(n, i, e); }
  std::optional<std::vector<StaleReservation>> stale(const std::string& n, StoreError& e) override { return s_.stale(n, e); }
  bool resolveStale(const std::string& n, int64_t i, StoreError& e) override { return s_.resolveStale(n, i, e); }
  std::optional<SerialRow> findUnits(const std::string& n, const SerialUnits& u, StoreError& e) override {
    return s_.findUnits(n, u, e);
  }
  std::optional<ChipRecord> record(const std::string& n, int64_t i, StoreError& e) override { return s_.record(n, i, e); }
  bool keepImage(const std::string& a, const std::string& b, StoreError& e) override { return s_.keepImage(a, b, e); }
  std::optional<std::string> image(const std::string& a, StoreError& e) override { return s_.image(a, e); }
  std::optional<std::vector<SerialRow>> rows(const std::string& n, StoreError& e) override { return s_.rows(n, e); }

 private:
  MemoryStore& s_;
};

// The boards answer at once (no pacing): these runs are about the numbers, not the line.
struct SerialRun : ::testing::Test, GangRig {
  SerialRun() : GangRig({.pacing = false}) {}
  ChipDefinition chip = MidRangeChip();

  MemoryImage Image() {
    MemoryImage image;
    ResetImageData(image, chip, true, true);
    for (size_t a = 0; a < 0x100; ++a) image.RomWords[a] = static_cast<uint16_t>(a * 3);
    image.FuseWords[1] = 0x3F31;
    const ImageExtents ext = ComputeProgrammingExtents(image, chip);
    image.RomExtent = ext.rom;
    image.EepromExtent = ext.eeprom;
    return image;
  }

  // Runs `boards` boards with numbers from `store`; returns the supply's numbers.
  void Run(MemoryStore& store, size_t boards, FailPolicy policy, size_t failingBoard, std::vector<Outcome>& outcomes,
           std::chrono::milliseconds patience = std::chrono::seconds(15)) {
    for (size_t i = 0; i < boards; ++i) {
      GangBoard& b = addBoard();
      vboard::SimChip sim = vboard::SimChip::Blank(static_cast<uint16_t>(chip.ChipID));
      sim.Erase();
      b.board.Chip() = sim;
      if (i == failingBoard) b.board.FailProgramAt(0x40);
    }
    LotInfo lot{"L", chip.ChipName, {SerialArea::Rom, kSerialWord, 2}, ""};
    auto supply = std::make_unique<SerialSupply>(
        [&store](StoreError&) { return std::make_unique<StoreView>(store); }, lot, policy, chip, SerialRunInfo{},
        boards, patience);
    MultiBoardRun* runPtr = nullptr;
    MultiBoardRun::Hooks hooks;
    hooks.prepareImage = [&](size_t b, MemoryImage& image, std::string& why) { return supply->take(b, image, why); };
    hooks.finished = [&](size_t b) {
      supply->settle(b, *runPtr->state(b).outcome, runPtr->port(b), runPtr->state(b).image, chip.FuseCount);
    };
    MultiBoardRun run(clock, entries(), MultiOperation::Program, RunMode::Gang, GangSettings(), chip, "16F628A",
                      Image(), true, hooks);
    runPtr = &run;
    run.start();
    // A hanging store: let real time pass while the boards wait.
    const auto letTimePass = [&] {
      if (store.hang) std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    ASSERT_TRUE(runUntil([&] { return run.done(); }, 600'000, letTimePass)) << "the run did not end";
    store.hang = false;
    supply->drain();
    for (size_t i = 0; i < boards; ++i) outcomes.push_back(*run.state(i).outcome);
    supply.reset();
  }

  // The number in board i's chip, or -1 when its serial words are blank.
  long NumberIn(size_t i) {
    const auto& rom = rigs[i]->board.Chip().rom;
    if (rom.size() <= kSerialWord + 1) return -1;
    if ((rom[kSerialWord] & 0x3FFF) == 0x3FFF) return -1;
    return static_cast<long>((rom[kSerialWord] & 0xFF) | ((rom[kSerialWord + 1] & 0xFF) << 8));
  }
};

TEST_F(SerialRun, EachBoardGetsItsOwnNumberAndAFailedChipGivesItsNumberUpByThePolicy) {
  for (FailPolicy policy : {FailPolicy::Void, FailPolicy::Reuse}) {
    SCOPED_TRACE(policy == FailPolicy::Void ? "void" : "reuse");
    rigs.clear();
    MemoryStore store(chip, 10);
    std::vector<Outcome> outcomes;
    Run(store, 4, policy, 2, outcomes);
    std::set<long> numbers;
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const long n = NumberIn(i);
      if (i == 2) {
        EXPECT_EQ(outcomes[i].kind, OutcomeKind::Mismatch);
        continue;
      }
      EXPECT_EQ(outcomes[i].kind, OutcomeKind::Done);
      ASSERT_GE(n, 7000);
      EXPECT_TRUE(numbers.insert(n).second) << n << " twice";
      EXPECT_EQ(store.stateOf(static_cast<uint64_t>(n)), SerialState::Used);
    }
    int used = 0, voided = 0, reserved = 0;
    for (const auto& r : store.lotRows) {
      used += r.state == SerialState::Used;
      voided += r.state == SerialState::Void;
      reserved += r.state == SerialState::Reserved;
    }
    EXPECT_EQ(used, 3);
    EXPECT_EQ(voided, policy == FailPolicy::Void ? 1 : 0);
    EXPECT_EQ(reserved, 0) << "numbers reserved ahead are freed at the end";
    EXPECT_EQ(store.records.size(), 4u);
  }
}

TEST_F(SerialRun, AStoreThatStopsAnsweringStopsFurtherChips) {
  for (int calls : {0, 1, 2, 3}) {
    SCOPED_TRACE("calls before the store stops: " + std::to_string(calls));
    rigs.clear();
    MemoryStore store(chip, 10);
    store.callsLeft = calls;
    std::vector<Outcome> outcomes;
    Run(store, 4, FailPolicy::Void, 99, outcomes);
    std::set<long> numbers;
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const long n = NumberIn(i);
      if (outcomes[i].kind == OutcomeKind::Refused) {
        // Nothing was sent: the chip is as blank as it came.
        const auto& rom = rigs[i]->board.Chip().rom;
        EXPECT_TRUE(rom.empty() || (rom[0] & 0x3FFF) == 0x3FFF);
        EXPECT_EQ(n, -1);
        EXPECT_NE(outcomes[i].conclusion.find("stopped answering"), std::string::npos) << outcomes[i].conclusion;
        continue;
      }
      // A chip that was programmed holds a number the store reserved for it.
      ASSERT_GE(n, 7000);
      EXPECT_TRUE(numbers.insert(n).second);
      EXPECT_NE(store.stateOf(static_cast<uint64_t>(n)), SerialState::Free);
    }
    EXPECT_LE(static_cast<int>(numbers.size()), calls);
  }
}

TEST_F(SerialRun, AStoreThatHangsStopsTheBoardsWaitingForANumber) {
  MemoryStore store(chip, 10);
  store.hang = true;
  std::vector<Outcome> outcomes;
  Run(store, 2, FailPolicy::Void, 99, outcomes, std::chrono::milliseconds(100));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcomes[i].kind, OutcomeKind::Refused);
    EXPECT_NE(outcomes[i].conclusion.find("did not answer"), std::string::npos) << outcomes[i].conclusion;
    EXPECT_EQ(NumberIn(i), -1);
  }
}

// Whether a number can go back to the lot is a fact the engine reports (a
// command that changes the chip was sent), not a guess from the outcome's
// kind: a read-back that ends at a question comes after the writing.
TEST_F(SerialRun, OnlyAChipNothingWasWrittenToGivesItsNumberBack) {
  struct Case {
    const char* name;
    OutcomeKind kind;
    bool written;
    SerialState after;
  };
  const Case cases[] = {
      {"declined at a question before programming", OutcomeKind::Declined, false, SerialState::Free},
      {"declined at the read-back's question", OutcomeKind::Declined, true, SerialState::Void},
      {"refused before anything was sent", OutcomeKind::Refused, false, SerialState::Free},
      {"a board that never answered", OutcomeKind::NoResponse, false, SerialState::Free},
      {"cancelled while programming", OutcomeKind::Cancelled, true, SerialState::Void},
      {"a mismatch", OutcomeKind::Mismatch, true, SerialState::Void},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore store(chip, 4);
    LotInfo lot{"L", chip.ChipName, {SerialArea::Rom, kSerialWord, 2}, ""};
    SerialSupply supply([&store](StoreError&) { return std::make_unique<StoreView>(store); }, lot, FailPolicy::Void,
                        chip, SerialRunInfo{}, 1);
    MemoryImage image = Image();
    std::string why;
    ChipImageReady ready = ChipImageReady::Wait;
    for (int i = 0; i < 2000 && ready == ChipImageReady::Wait; ++i) {
      ready = supply.take(0, image, why);
      if (ready == ChipImageReady::Wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ready, ChipImageReady::Ready) << why;
    Outcome o;
    o.operation = Operation::Program;
    o.kind = c.kind;
    o.written = c.written;
    supply.settle(0, o, "b", image, chip.FuseCount);
    supply.drain();
    // A number given back may be reserved ahead again at once: the run's end frees those.
    supply.close();
    EXPECT_EQ(store.stateOf(7000), c.after);
  }
}

}  // namespace
}  // namespace burnwell::testing
