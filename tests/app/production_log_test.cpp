// SHA-256 against published vectors, the production log's lines, and reading
// a log back after a crash cut its last line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "production/production_log.h"
#include "base/json_reader.h"
#include "base/sha256.h"
#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Sha256 h;
    h.update(cases[i].input);
    EXPECT_EQ(h.finishHex(), cases[i].digest);
  }
  // Fed in pieces of every size, the digest is the same.
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (size_t piece = 1; piece <= text.size(); ++piece) {
    Sha256 h;
    for (size_t at = 0; at < text.size(); at += piece) h.update(text.substr(at, piece));
    ASSERT_EQ(h.finishHex(), cases[2].digest) << piece;
  }
}

MemoryImage SmallImage(const ChipDefinition& d) {
  MemoryImage image;
  ResetImageData(image, d, true, true);
  for (size_t a = 0; a < 64; ++a) image.RomWords[a] = static_cast<uint16_t>(a * 3);
  image.FuseWords[1] = 0x3F30;
  const ImageExtents ext = ComputeProgrammingExtents(image, d);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  return image;
}

TEST(ProductionLog, ImageHashFollowsTheWordsNotTheFiles) {
  const ChipDefinition d = MidRangeChip();
  MemoryImage a = SmallImage(d);
  MemoryImage b = a;
  a.FileNames = {"one.hex"};
  b.FileNames = {"two.hex", "eeprom.hex"};
  EXPECT_EQ(ImageSha256(a, d.FuseCount), ImageSha256(b, d.FuseCount));
  const std::string base = ImageSha256(a, d.FuseCount);
  b.RomWords[5] ^= 1;
  EXPECT_NE(ImageSha256(b, d.FuseCount), base);
  b = a;
  b.FuseWords[1] = 0x3F31;
  EXPECT_NE(ImageSha256(b, d.FuseCount), base);
  b = a;
  b.IdDigits = "1234";
  EXPECT_NE(ImageSha256(b, d.FuseCount), base);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome ProgramOutcome(OutcomeKind kind, int oscal) {
  Outcome o;
  o.operation = Operation::Program;
  o.kind = kind;
  o.conclusion = kind == OutcomeKind::Done ? "Programming complete." : "Program Failed at 0x0040";
  o.calibrationBefore = CalibrationWords{oscal, 2};
  o.calibrationAfter = CalibrationWords{oscal, 2};
  o.chip = ChipIdentity{0x1060, 3};
  if (kind == OutcomeKind::Mismatch) o.mismatch = MismatchDetail{MemoryArea::Rom, 0x40, 0x1234, 0x1230};
  o.durationMs = 12'345;
  return o;
}

TEST(ProductionLog, LineCarriesEveryKey) {
  const ChipDefinition d = MidRangeChip();
  MemoryImage image = SmallImage(d);
  image.FileNames = {"a \"quoted\".hex"};
  const ProductionRecord r = MakeProductionRecord(ProgramOutcome(OutcomeKind::Mismatch, 0x34), "virtual:R340-S",
                                                  "R340-S", "16F628A", d.FuseCount, &image, 1'800'000'000);
  const std::string line = ProductionLogLine(r);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  for (const char* key : {"\"time\":\"2027-01-15T08:00:00Z\"", "\"port\":\"virtual:R340-S\"", "\"model\":\"R340-S\"",
                          "\"chip\":\"16F628A\"", "\"operation\":\"program\"", "\"files\":[\"a \\\"quoted\\\".hex\"]",
                          "\"image_sha256\":\"", "\"outcome\":\"mismatch\"", "\"message\":\"Program Failed at 0x0040\"",
                          "\"details\":{\"area\":\"rom\",\"address\":64,\"expected\":4660,\"actual\":4656}",
                          "\"chip_id\":4192", "\"revision\":3", "\"calibration_before\":{\"oscal\":52,\"bandgap\":2}",
                          "\"calibration_after\":{\"oscal\":52,\"bandgap\":2}", "\"config\":[]",
                          "\"duration_s\":12.345"})
    EXPECT_NE(line.find(key), std::string::npos) << key << "\n" << line;
}

// A line reads back as JSON with its texts as they were: quotes, backslashes,
// control characters and UTF-8 included.
TEST(ProductionLog, LineReadsBackAsJson) {
  const ChipDefinition d = MidRangeChip();
  MemoryImage image = SmallImage(d);
  image.FileNames = {"a \"b\"\\c\td\x01" "e\xC3\xA9.hex", "two.hex"};
  Outcome o = ProgramOutcome(OutcomeKind::Done, 0x34);
  o.conclusion = "line one\rline two\n\x1F";
  const ProductionRecord r = MakeProductionRecord(o, "virtual", "R340-S", "16F628A", d.FuseCount, &image, 0);
  JsonValue j;
  std::string error;
  ASSERT_TRUE(ReadJson(ProductionLogLine(r), j, error)) << error << "\n" << ProductionLogLine(r);
  ASSERT_TRUE(j["files"].isArray());
  ASSERT_EQ(j["files"].size(), 2u);
  EXPECT_EQ(j["files"][0].asString(), image.FileNames[0]);
  EXPECT_EQ(j["message"].asString(), "line one\nline two\n\x1F");  // the box's line break as a line feed
  EXPECT_EQ(j["calibration_after"]["oscal"].asNumber(), 0x34);
  EXPECT_EQ(j["config"][0].asNumber(), 0x3F30);
  EXPECT_EQ(j["duration_s"].asNumber(), 12.345);
  EXPECT_TRUE(j.contains("details") && j["details"].isNull());
}

TEST(ProductionLog, CutLastLineIsSkippedAndTheNextRunStartsFresh) {
  const std::string path = ::testing::TempDir() + "production_log_cut.log";
  std::remove(path.c_str());
  std::string error;
  {
    auto log = ProductionLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    int oscal = 0x30;
    for (OutcomeKind k : {OutcomeKind::Done, OutcomeKind::Done, OutcomeKind::Mismatch}) {
      ASSERT_TRUE(log->Append(MakeProductionRecord(ProgramOutcome(k, oscal++), "1", "R340-S", "12F675", 1, nullptr, 0),
                              error));
    }
  }
  // A kill in the middle of the fourth line.
  const std::string whole = ReadAll(path);
  const std::string fourth =
      ProductionLogLine(MakeProductionRecord(ProgramOutcome(OutcomeKind::Done, 0x40), "1", "R340-S", "12F675", 1, nullptr, 0));
  {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << fourth.substr(0, fourth.size() / 2);
  }
  LogSummary sum = SummariseLog(ReadAll(path));
  EXPECT_EQ(sum.records, 3);
  EXPECT_TRUE(sum.brokenLastLine);
  EXPECT_TRUE(sum.brokenLines.empty());
  EXPECT_EQ(sum.byOutcome["done"], 2);
  EXPECT_EQ(sum.failuresByKind["mismatch"], 1);
  EXPECT_EQ(sum.byChip["12F675"], 3);
  const CalibrationRange oscal = sum.calibration["12F675"]["oscal"];
  EXPECT_EQ(oscal.count, 3);
  EXPECT_EQ(oscal.min, 0x30);
  EXPECT_EQ(oscal.max, 0x32);

  // The next run's first line does not join the broken one.
  {
    auto log = ProductionLog::Open(path, error);
    ASSERT_TRUE(log) << error;
    ASSERT_TRUE(log->Append(MakeProductionRecord(ProgramOutcome(OutcomeKind::Done, 0x3F), "2", "R340-S", "12F675", 1, nullptr, 0),
                            error));
  }
  sum = SummariseLog(ReadAll(path));
  EXPECT_EQ(sum.records, 4);
  EXPECT_FALSE(sum.brokenLastLine);
  EXPECT_EQ(sum.brokenLines, std::vector<int>{4});
  EXPECT_EQ(ReadAll(path).compare(0, whole.size(), whole), 0);  // the earlier lines untouched
  std::remove(path.c_str());
}

TEST(ProductionLog, UnwritablePlaceIsReportedAtOpen) {
  std::string error;
  EXPECT_FALSE(ProductionLog::Open(::testing::TempDir() + "no/such/folder/log.jsonl", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(ProductionLog::Open(::testing::TempDir(), error));  // a folder
  EXPECT_FALSE(error.empty());
}

TEST(ProductionLog, CalibrationValuesThatAreNoWordAreLeftOutOfTheSummary) {
  const std::string lines =
      "{\"outcome\":\"done\",\"chip\":\"12F675\",\"calibration_after\":{\"oscal\":1e300,\"bandgap\":-5}}\n"
      "{\"outcome\":\"done\",\"chip\":\"12F675\",\"calibration_after\":{\"oscal\":52.5,\"bandgap\":3}}\n";
  LogSummary sum = SummariseLog(lines);
  EXPECT_EQ(sum.records, 2);
  EXPECT_EQ(sum.calibration["12F675"]["oscal"].count, 0);
  EXPECT_EQ(sum.calibration["12F675"]["bandgap"].count, 1);
  EXPECT_EQ(sum.calibration["12F675"]["bandgap"].max, 3);
}

}  // namespace
}  // namespace burnwell::testing
