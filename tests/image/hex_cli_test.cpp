// burnwell-cli with HEX files that hold more or less than a plain image:
// data at odd byte addresses, data beyond the chip, files cut off or with
// overlapping records, files without data; and the machine-readable output
// staying one JSON document.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "tests/support/cli_runner.h"

namespace burnwell::testing {
namespace {

// A record line with its checksum.
std::string Record(unsigned address, unsigned type, const std::vector<int>& bytes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(bytes.size()), address & 0xFFFF, type);
  std::string line = buf;
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  for (int b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
    line += buf;
    sum += static_cast<unsigned>(b & 0xFF);
  }
  std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + buf + "\r\n";
}
const std::string kEndRecord = ":00000001FF\r\n";

// Program words as an independent reading of Intel HEX gives them: every
// data byte at (upper << 16) + address + i, word w from bytes 2w and 2w + 1,
// a byte the file lacks taken from the blank word.
std::vector<unsigned> IndependentWords(const std::string& text, size_t words, unsigned blank) {
  std::map<unsigned, unsigned> bytes;
  unsigned upper = 0;
  size_t at = 0;
  while ((at = text.find(':', at)) != std::string::npos) {
    const auto hex = [&](size_t pos, size_t n) { return static_cast<unsigned>(std::stoul(text.substr(at + pos, n), nullptr, 16)); };
    const unsigned count = hex(1, 2), address = hex(3, 4), type = hex(7, 2);
    if (type == 0x04) upper = hex(9, 4);
    if (type == 0x00)
      for (unsigned i = 0; i < count; ++i) bytes[(upper << 16) + address + i] = hex(9 + 2 * i, 2);
    ++at;
  }
  std::vector<unsigned> out(words);
  for (size_t w = 0; w < words; ++w) {
    const auto lo = bytes.find(static_cast<unsigned>(2 * w)), hi = bytes.find(static_cast<unsigned>(2 * w + 1));
    const unsigned low = lo != bytes.end() ? lo->second : (blank & 0xFF);
    const unsigned high = hi != bytes.end() ? hi->second : (blank >> 8);
    out[w] = (high << 8 | low) & blank;
  }
  return out;
}

struct HexCli : ::testing::Test {
  CliRunner cli;

  // stdout and stderr kept apart.
  CliResult Run(const std::string& args) {
    return RunCommand(ShellQuoted(BuiltCli()) + " --home " + ShellQuoted(cli.home.str()) + " " + args, StdErr::Apart);
  }
  std::string File(const std::string& name, const std::string& text) {
    cli.home.write(name, text);
    return cli.Quoted(name);
  }
  // Standard output as exactly one JSON document.
  JsonValue Json(const CliResult& r) {
    JsonValue o;
    std::string error;
    EXPECT_TRUE(ReadJson(r.out, o, error)) << error << "\n" << r.out;
    return o;
  }
};

TEST_F(HexCli, DumpJsonGivesTheWordsOfAnIndependentParse) {
  const struct {
    const char* chip;
    size_t words;
    unsigned blank;
    std::string text;
  } cases[] = {
      {"18F2550", 0x4000, 0xFFFF,
       Record(0, 4, {0, 0}) + Record(0x0000, 0, {0x12, 0xEF, 0x05, 0xF0}) + Record(0x0ABA, 0, {0x00}) +
           Record(0x0ABB, 0, {0x01, 0x00}) + Record(0x0ABD, 0, {0x01}) +
           Record(0x3E00, 0, {0x12, 0x0E, 0x34, 0x6E, 0x56, 0xEC, 0x00, 0xF0, 0x12, 0x00, 0x77}) +
           Record(0x3E0B, 0, {'H', 'e', 'l', 'l', 'o', 0}) + Record(0x7FFF, 0, {0x42}) + Record(0, 4, {0, 0x30}) +
           Record(0, 0, {0x00, 0x0E}) + kEndRecord},
      {"16F628A", 0x800, 0x3FFF,
       Record(0x0000, 0, {0x83, 0x16, 0x03, 0x13, 0x00}) + Record(0x0005, 0, {0x30, 0x8A, 0x01}) +
           Record(0x0FFE, 0, {0x34, 0x12}) + Record(0x400E, 0, {0x10, 0x3F}) + kEndRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    const CliResult r = Run(std::string("--chip ") + c.chip + " --json dump " + File("in.hex", c.text));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JsonValue o = Json(r);
    const JsonValue& rom = o["rom"];
    ASSERT_EQ(rom.size(), c.words);
    const std::vector<unsigned> expected = IndependentWords(c.text, c.words, c.blank);
    for (size_t w = 0; w < c.words; ++w) ASSERT_EQ(static_cast<unsigned>(rom[w].asNumber()), expected[w]) << "word " << w;
    EXPECT_TRUE(o["beyond"].isNull());
    EXPECT_EQ(o["warnings"].size(), 0u);
  }
}

TEST_F(HexCli, RecordTypes) {
  // A segment address on the first line and a start address at the end.
  const std::string text = Record(0, 2, {0, 0}) + Record(0, 0, {0x04, 0x28, 0x00, 0x00}) +
                           Record(0, 5, {0x00, 0x00, 0x01, 0x23}) + kEndRecord;
  CliResult r = Run("--chip 16F628A --json dump " + File("in.hex", text));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  JsonValue o = Json(r);
  EXPECT_EQ(o["rom"][0].asNumber(), 0x2804);
  EXPECT_EQ(o["rom"][1].asNumber(), 0x0000);
  r = Run("--chip 16F628A dump " + File("bad.hex", Record(0, 0, {1, 2}) + Record(0, 6, {1}) + kEndRecord));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("Error in HEX file - line 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Unknown record type 06"), std::string::npos) << r.out;
}

TEST_F(HexCli, DataBeyondTheChipIsRefusedUnlessTruncated) {
  // A file for a 4K-word chip: code at word 0 and at words 0x800 and 0xFFF;
  // EEPROM beyond the 16F628A's 128 bytes.
  const std::string file = File("big.hex", Record(0, 0, {0x04, 0x28}) + Record(0x1000, 0, {0x01, 0x30}) +
                                               Record(0x1FFE, 0, {0x02, 0x30}) + Record(0x4300, 0, {0x55, 0x00}) +
                                               kEndRecord);
  for (const char* command : {"program", "verify"}) {
    SCOPED_TRACE(command);
    const CliResult r = Run(std::string("--port virtual --chip 16F628A --yes --json ") + command + " " + file);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("The file holds data beyond the 16F628A:\nprogram memory 0x0800-0x0FFF (the chip's ends at "
                         "0x07FF)\nEEPROM 0x0080-0x0080 (the chip's ends at 0x007F)"),
              std::string::npos)
        << r.err;
    const JsonValue o = Json(r);
    EXPECT_EQ(o["outcome"].asString(), "refused");
    EXPECT_EQ(o["exit"].asNumber(), 2);
    EXPECT_EQ(o["bytes_sent"].asNumber(), 0);
    EXPECT_EQ(o["beyond"]["program"]["first"].asNumber(), 0x800);
    EXPECT_EQ(o["beyond"]["program"]["last"].asNumber(), 0xFFF);
    EXPECT_EQ(o["beyond"]["eeprom"]["first"].asNumber(), 0x80);
    // JSON texts break lines with \n, as the messages' boxes do with \r.
    EXPECT_EQ(o["messages"][0].asString().find('\r'), std::string::npos);
  }
  CliResult r = Run("--port virtual --chip 16F628A --yes --truncate --json program " + file);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  JsonValue o = Json(r);
  EXPECT_EQ(o["outcome"].asString(), "done");
  EXPECT_TRUE(o["verified"].asBool());
  EXPECT_EQ(o["beyond"]["program"]["first"].asNumber(), 0x800);
  EXPECT_NE(r.err.find("--truncate: that data is left out"), std::string::npos) << r.err;

  r = Run("--chip 16F628A job create " + cli.Quoted("a.bwjob") + " " + file);
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("program memory 0x0800-0x0FFF"), std::string::npos) << r.err;
  r = Run("--chip 16F628A --json dump " + file);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Json(r)["beyond"]["program"]["last"].asNumber(), 0xFFF);

  // Production runs refuse before any board is opened.
  r = Run("--port virtual,virtual --chip 16F628A --yes program " + file);
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("program memory 0x0800-0x0FFF"), std::string::npos) << r.err;
}

TEST_F(HexCli, CutOffAndOverlappingFilesWarn) {
  const std::string cut = File("cut.hex", Record(0, 0, {0x04, 0x28, 0x00, 0x00}) + Record(0x10, 0, {0x01, 0x30}));
  CliResult r = Run("--port virtual --chip 16F628A --yes --json program " + cut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string cutWarning = "cut.hex has no end record: it may be cut off at address 0x0012";
  EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(cutWarning), std::string::npos) << r.err;
  JsonValue o = Json(r);
  ASSERT_EQ(o["warnings"].size(), 1u);
  EXPECT_NE(o["warnings"][0].asString().find(cutWarning), std::string::npos);

  // A production log records them with each chip.
  r = Run("--port virtual,virtual --chip 16F628A --yes --log " + cli.Quoted("prod.log") + " program " + cut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = cli.home.read("prod.log");
  EXPECT_NE(log.find(",\"warnings\":[\""), std::string::npos) << log;
  EXPECT_NE(log.find(cutWarning), std::string::npos) << log;

  const std::string overlap =
      File("overlap.hex", Record(0, 0, {0x04, 0x28, 0x00, 0x00}) + Record(2, 0, {0x01, 0x00}) + kEndRecord);
  const std::string same = File("same.hex", Record(0, 0, {0x04, 0x28, 0x00, 0x00}) + Record(2, 0, {0x00}) + kEndRecord);
  r = Run("--chip 16F628A --json dump " + overlap);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("overlap.hex has records that overlap with different data at address 0x0002"), std::string::npos)
      << r.err;
  EXPECT_EQ(Json(r)["warnings"].size(), 1u);
  r = Run("--chip 16F628A --json dump " + same);
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_EQ(Json(r)["warnings"].size(), 0u);

  // A production job is made of whole, consistent files only.
  for (const std::string& f : {cut, overlap}) {
    r = Run("--chip 16F628A job create " + cli.Quoted("w.bwjob") + " " + f);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("job create takes no file with warnings"), std::string::npos) << r.err;
  }
  r = Run("--chip 16F628A job create " + cli.Quoted("ok.bwjob") + " " + same);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST_F(HexCli, AFileWithoutDataHasNothingToProgram) {
  for (const std::string& text : {std::string(), kEndRecord}) {
    SCOPED_TRACE(text.empty() ? "empty file" : "end record only");
    const std::string f = File("none.hex", text);
    CliResult r = Run("--port virtual --chip 16F628A --yes --json program " + f);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const JsonValue o = Json(r);
    EXPECT_EQ(o["outcome"].asString(), "refused");
    ASSERT_EQ(o["messages"].size(), 1u);
    EXPECT_EQ(o["messages"][0].asString(), "Nothing to program");
    EXPECT_EQ(o["bytes_sent"].asNumber(), 0);
    EXPECT_NE(r.err.find("none.hex holds no data"), std::string::npos) << r.err;
  }
}

TEST_F(HexCli, JsonIsOneDocumentForAChipThatNeedsIcsp) {
  const std::string f = File("in.hex", Record(0, 0, {0x25, 0x0C}) + kEndRecord);
  CliResult r = Run("--chip 10F200 --json dump " + f);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Json(r).isObject());
  EXPECT_NE(r.err.find("This chip requires ICSP Mode to be enabled."), std::string::npos) << r.err;
  r = Run("--port virtual --chip 10F200 --yes --json program " + f);
  EXPECT_TRUE(Json(r).isObject()) << r.out;
  EXPECT_NE(r.err.find("This chip requires ICSP Mode to be enabled."), std::string::npos) << r.err;
}

TEST_F(HexCli, CalibrationFormIsAnsweredWhenTheChipsValueIsKept) {
  // A firmware file without a calibration word: its last word is blank.
  const std::string f = File("fw.hex", Record(0, 0, {0x23, 0x01, 0x56, 0x04}) + kEndRecord);
  for (const char* chip : {"12F675", "12F629", "12F509", "16F506"}) {
    SCOPED_TRACE(chip);
    CliResult r = Run(std::string("--port virtual --chip ") + chip + " --json program " + f);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Json(r)["outcome"].asString(), "done");
    EXPECT_NE(r.err.find("The OSCAL value should be in the form of"), std::string::npos) << r.err;
    // The file's calibration style: the file's word would be programmed, so the user is asked.
    r = Run(std::string("--port virtual --chip ") + chip + " --cal-style file --json program " + f);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(Json(r)["outcome"].asString(), "refused");
  }
}

}  // namespace
}  // namespace burnwell::testing
