// The .bwjob reader and writer: a job round-trips, and each fault names its field.
#include <gtest/gtest.h>

#include <string>

#include "production/production_job.h"

namespace burnwell {
namespace {

ProductionJob Widget() {
  ProductionJob job;
  // Quotes, UTF-8 and a byte that is no UTF-8 at all: names come back as written.
  job.name = "Widget \"v1.2\" W\xC3\xAF" "dget \x95\\";
  job.boardModel = "R340-S";
  job.chip = "16F628A";
  const std::string content = ":020000000428D2\r\n:02400E00623F0F\r\n:00000001FF\r\n";
  job.hex = {{"prog.hex", content, Sha256Hex(content)}, {"data.hex", ":00000001FF\n", Sha256Hex(":00000001FF\n")}};
  job.fuses = {{"Watchdog Timer", "Disabled"}, {"Oscillator", "HS"}};
  job.id = "1234";
  job.calibrationStyle = "file";
  job.blankCheck = "ignore";
  job.verify = "full";
  job.keepEeprom = true;
  job.expectedChecksum = "83A4";
  job.serialsJson = "{\"store\": \"sqlite:lots.db\", \"lot\": \"2026-12-A\", \"on_fail\": \"reuse\"}";
  return job;
}

TEST(ProductionJob, RoundTrips) {
  const ProductionJob job = Widget();
  const std::string text = WriteProductionJob(job);
  const JobReadResult read = ReadProductionJob(text);
  ASSERT_TRUE(read.job) << read.message("w.bwjob") << "\n" << text;
  const ProductionJob& back = *read.job;
  EXPECT_EQ(back.name, job.name);
  EXPECT_EQ(back.boardModel, job.boardModel);
  EXPECT_EQ(back.chip, job.chip);
  ASSERT_EQ(back.hex.size(), 2u);
  EXPECT_EQ(back.hex[0].content, job.hex[0].content);  // CR LF kept: the hash is of the bytes
  EXPECT_EQ(back.hex[1].name, "data.hex");
  EXPECT_EQ(back.fuses, job.fuses);
  EXPECT_EQ(back.id, job.id);
  EXPECT_EQ(back.calibrationStyle, "file");
  EXPECT_EQ(back.blankCheck, "ignore");
  EXPECT_EQ(back.verify, "full");
  EXPECT_TRUE(back.keepEeprom);
  EXPECT_EQ(back.expectedChecksum, job.expectedChecksum);
  EXPECT_EQ(back.serialsJson, job.serialsJson);
  EXPECT_EQ(WriteProductionJob(back), text);
  // The fingerprint covers every file in order.
  EXPECT_EQ(JobContentSha256(back), Sha256Hex(job.hex[0].content + job.hex[1].content));
  ProductionJob one = back;
  one.hex.resize(1);
  EXPECT_EQ(JobContentSha256(one), one.hex[0].sha256);
}

TEST(ProductionJob, FaultsNameTheirField) {
  const std::string good = WriteProductionJob(Widget());
  const auto with = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "w.bwjob: not a job file (not JSON: line 1, column 1: expected a value, found end of text)"},
      {"[1]", "w.bwjob: not a job file (not a JSON object)"},
      {with("\"burnwell-job\"", "\"other\""), "w.bwjob: format: \"other\" is not burnwell-job"},
      {with("\"version\": 1", "\"version\": 2"), "w.bwjob: version: this program reads version 1"},
      {with("  \"chip\": \"16F628A\",\n", ""), "w.bwjob: chip: missing"},
      {with("\"name\": \"Widget", "\"name\": 5, \"x\": \"Widget"), "w.bwjob: name: must be a string"},
      {with(":020000000428D2", ":020000000429D1"), nullptr},
      {with("\"verify\": \"full\"", "\"verify\": \"never\""),
       "w.bwjob: verify: \"never\" is not one of programmed, full, none"},
      {with("\"keep_eeprom\": true", "\"keep_eeprom\": 1"), "w.bwjob: keep_eeprom: must be true or false"},
      {with("\"expected_checksum\": \"83A4\"", "\"expected_checksum\": \"83A\""),
       "w.bwjob: expected_checksum: must be four hex digits or null"},
      {with("\"Oscillator\": \"HS\"", "\"Oscillator\": \"\""), "w.bwjob: fuses.Oscillator: must be an option name"},
      {with("\"serials\": {", "\"serials\": [{"), nullptr},
      {with("\"on_fail\": \"reuse\"", "\"on_fail\": \"keep\""), "w.bwjob: serials.on_fail: void or reuse"},
      {with("\"lot\": \"2026-12-A\"", "\"lot\": null"),
       "w.bwjob: serials.lot: a store other than a .num file needs a lot"},
      {with("\"hex\": [", "\"hex\": [], \"x\": ["), "w.bwjob: hex: must be a list of at least one file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.substr(0, 80));
    const JobReadResult read = ReadProductionJob(k.text);
    EXPECT_FALSE(read.job);
    if (k.message) {
      EXPECT_EQ(read.message("w.bwjob"), k.message);
    }
  }
  // One changed byte of a file: the field is its hash, and both hashes are named.
  const JobReadResult changed = ReadProductionJob(with(":020000000428D2", ":020000000429D1"));
  EXPECT_EQ(changed.field, "hex[0].sha256");
  EXPECT_NE(changed.error.find("does not match the content of prog.hex (recorded " + Sha256Hex(Widget().hex[0].content)),
            std::string::npos)
      << changed.error;
}

}  // namespace
}  // namespace burnwell
