// .num files and serial numbers in chips: encoding, the file's records, the
// overlay on an image, and the checks of the rows a store hands back.
#include <gtest/gtest.h>

#include "production/job_serials.h"
#include "image/sqtp.h"
#include "store/serial_store.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using testing::Chip12F508;
using testing::Chip18F452;
using testing::Chip628A;
using testing::Rec;

TEST(SerialEncode, RetlwOpcodeAndByteOrderPerCore) {
  struct Case {
    const char* name;
    ChipDefinition chip;
    SerialArea area;
    bool retlw;
    SerialUnits want;
  };
  const Case cases[] = {
      {"14-bit retlw", Chip628A(), SerialArea::Rom, true, {0x34E8, 0x3403, 0x3400, 0x3400}},
      {"12-bit retlw", Chip12F508(), SerialArea::Rom, true, {0x08E8, 0x0803, 0x0800, 0x0800}},
      {"16-bit retlw", Chip18F452(), SerialArea::Rom, true, {0x0CE8, 0x0C03, 0x0C00, 0x0C00}},
      {"rom plain", Chip628A(), SerialArea::Rom, false, {0xE8, 0x03, 0x00, 0x00}},
      {"eeprom", Chip628A(), SerialArea::Eeprom, false, {0xE8, 0x03, 0x00, 0x00}},
      {"id digits low first", Chip628A(), SerialArea::Id, false, {0x8, 0xE, 0x3, 0x0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const SerialUnits u = EncodeSerial(1000, 4, c.area, c.retlw, c.chip, error);
    EXPECT_EQ(u, c.want) << error;
    EXPECT_EQ(DecodeSerial(u, c.area), 1000u);
  }
  std::string error;
  EXPECT_TRUE(EncodeSerial(256, 1, SerialArea::Rom, false, Chip628A(), error).empty());
  EXPECT_NE(error.find("does not fit"), std::string::npos);
  EXPECT_TRUE(EncodeSerial(1, 1, SerialArea::Eeprom, true, Chip628A(), error).empty());
}

TEST(SqtpFile, WritesTheExampleAndReadsItBack) {
  const ChipDefinition chip = Chip628A();
  std::string error;
  const SerialPlace place{SerialArea::Rom, 0x7F0, 4};
  std::vector<SerialUnits> numbers;
  for (uint64_t n = 1000; n < 1003; ++n) numbers.push_back(EncodeSerial(n, 4, SerialArea::Rom, true, chip, error));
  const auto lines = WriteSqtp(chip, place, numbers, error);
  ASSERT_EQ(lines.size(), 4u) << error;
  EXPECT_EQ(lines[0], ":080FE000E8340334003400344E");
  EXPECT_EQ(lines[3], ":00000001FF");
  std::vector<std::string> withUsed = lines;
  withUsed[1] = MarkSqtpLineUsed(withUsed[1]);
  SqtpFile file;
  SqtpError e;
  ASSERT_TRUE(ReadSqtp(withUsed, chip, file, e)) << e.message;
  EXPECT_EQ(file.place, place);
  ASSERT_EQ(file.records.size(), 3u);
  EXPECT_FALSE(file.records[0].used);
  EXPECT_TRUE(file.records[1].used);
  EXPECT_EQ(DecodeSerial(file.records[2].units, SerialArea::Rom), 1002u);
}

TEST(SqtpFile, AreasInTheHexAddressMap) {
  std::string error;
  struct Case {
    const char* name;
    ChipDefinition chip;
    SerialPlace place;
    std::string firstRecord;
  };
  const Case cases[] = {
      {"14-bit eeprom: word per byte at 0x4200", Chip628A(), {SerialArea::Eeprom, 0x10, 2}, Rec(0x4220, 0, {1, 0, 2, 0})},
      {"14-bit id at 0x4000", Chip628A(), {SerialArea::Id, 0, 2}, Rec(0x4000, 0, {1, 0, 2, 0})},
      {"16-bit eeprom at 0xF00000", Chip18F452(), {SerialArea::Eeprom, 4, 2}, Rec(0x0004, 0, {1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = WriteSqtp(c.chip, c.place, {{1, 2}}, error);
    ASSERT_FALSE(lines.empty()) << error;
    EXPECT_EQ(lines[lines.size() - 2], c.firstRecord);
    SqtpFile file;
    SqtpError e;
    ASSERT_TRUE(ReadSqtp(lines, c.chip, file, e)) << e.message;
    EXPECT_EQ(file.place, c.place);
    EXPECT_EQ(file.records[0].units, (SerialUnits{1, 2}));
  }
}

TEST(SqtpFile, BadFilesNameTheLine) {
  const ChipDefinition chip = Chip628A();
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int line;
    const char* words;
  };
  const Case cases[] = {
      {"bad checksum", {":080FE000E8340334003400344E", ":080FE000E9340334003400344E"}, 2, "checksum"},
      {"outside the chip", {Rec(0x1000, 0, {0xE8, 0x34})}, 1, "outside"},
      {"different lengths", {Rec(0x0FE0, 0, {1, 0x34, 2, 0x34}), Rec(0x0FE0, 0, {1, 0x34})}, 2, "bytes where line 1"},
      {"another address", {Rec(0x0FE0, 0, {1, 0x34}), Rec(0x0FE2, 0, {1, 0x34})}, 2, "another address"},
      {"record type 02", {Rec(0, 2, {0, 0})}, 1, "type 02"},
      {"not a record", {"hello"}, 1, "not a record"},
      {"half a word", {Rec(0x0FE0, 0, {1, 0x34, 2})}, 1, "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqtpFile file;
    SqtpError e;
    EXPECT_FALSE(ReadSqtp(c.lines, chip, file, e));
    EXPECT_EQ(e.line, c.line);
    EXPECT_NE(e.message.find(c.words), std::string::npos) << e.message;
  }
}

TEST(SerialOverlay, RefusedOverDataAllowedOverErasedWords) {
  const ChipDefinition chip = Chip628A();
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  const SerialPlace place{SerialArea::Rom, 0x7F0, 4};
  EXPECT_FALSE(SerialOverlapsImage(image, chip, place));
  image.RomWords[0x7F2] = 0x3400;
  EXPECT_EQ(SerialOverlapsImage(image, chip, place), std::optional<uint32_t>(0x7F2));
  image.RomWords[0x7F2] = 0x3FFF;
  OverlaySerial(image, chip, place, {0x34E8, 0x3403, 0x3400, 0x3400});
  EXPECT_EQ(image.RomWords[0x7F0], 0x34E8);
  EXPECT_EQ(image.RomExtent, 0x800);
  EXPECT_EQ(UnitsAt(image, chip, place), (SerialUnits{0x34E8, 0x3403, 0x3400, 0x3400}));
}

TEST(StoreRows, RowsThatDoNotHoldTheirNumberAreRefused) {
  const SerialPlace place{SerialArea::Rom, 0x7F0, 2};
  struct Case {
    RawSerialRow raw;
    bool ok;
  };
  const Case cases[] = {
      {{"0", "1000", "34E8 3403", "free"}, true},
      {{"0", "1001", "34E8 3403", "free"}, false},
      {{"-1", "1000", "34E8 3403", "free"}, false},
      {{"0", "1000", "34E8", "free"}, false},
      {{"0", "1000", "34E8 3403", "gone"}, false},
      {{"0", "99999999999999999999999", "34E8 3403", "used"}, false},
      {{"0", "1000", "34E8  3403", "used"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.number + " " + c.raw.units + " " + c.raw.state);
    SerialRow row;
    std::string error;
    EXPECT_EQ(CheckSerialRow(c.raw, place, row, error), c.ok) << error;
  }
}

TEST(StoreAddressText, Forms) {
  StoreAddress a;
  std::string error;
  ASSERT_TRUE(ParseStoreAddress("postgresql://bw@127.0.0.1:5433/lots", a, error));
  EXPECT_EQ(a.kind, StoreAddress::Kind::Postgres);
  EXPECT_EQ(a.port, 5433);
  EXPECT_EQ(a.database, "lots");
  ASSERT_TRUE(ParseStoreAddress("sqlite:/tmp/x.db", a, error));
  EXPECT_EQ(a.path, "/tmp/x.db");
  ASSERT_TRUE(ParseStoreAddress("LOT7.num", a, error));
  EXPECT_EQ(a.kind, StoreAddress::Kind::NumFile);
  EXPECT_FALSE(ParseStoreAddress("postgresql://host/db", a, error));
  EXPECT_FALSE(ParseStoreAddress("mysql://x", a, error));
}

TEST(JobSerialsKey, ReadsWritesAndNamesTheFieldAtFault) {
  std::optional<JobSerials> s;
  std::string field, error;
  ASSERT_TRUE(ReadJobSerials("null", s, field, error));
  EXPECT_FALSE(s);
  ASSERT_TRUE(ReadJobSerials(R"({"store": "postgresql://line@db:5433/serials", "lot": "A", "on_fail": "reuse"})", s,
                             field, error))
      << error;
  EXPECT_EQ(*s, (JobSerials{"postgresql://line@db:5433/serials", "A", FailPolicy::Reuse}));
  std::optional<JobSerials> again;
  ASSERT_TRUE(ReadJobSerials(WriteJobSerials(s), again, field, error));
  EXPECT_EQ(again, s);
  ASSERT_TRUE(ReadJobSerials(R"({"store": "LOT7.num", "lot": null, "on_fail": "void"})", s, field, error));
  EXPECT_EQ(s->lot, "");
  struct Case {
    const char* json;
    const char* field;
  };
  const Case bad[] = {
      {"[1]", "serials"},
      {R"({"store": "mysql://x", "lot": "A", "on_fail": "void"})", "serials.store"},
      {R"({"store": "sqlite:a.db", "lot": null, "on_fail": "void"})", "serials.lot"},
      {R"({"store": "sqlite:a.db", "on_fail": "void"})", "serials.lot"},
      {R"({"store": "sqlite:a.db", "lot": "A", "on_fail": "keep"})", "serials.on_fail"},
      {R"({"store": "sqlite:a.db", "lot": "A", "on_fail": "void", "colour": 1})", "serials"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.json);
    EXPECT_FALSE(ReadJobSerials(c.json, s, field, error));
    EXPECT_EQ(field, c.field);
  }
  EXPECT_EQ(ResolveJobStore("sqlite:lots.db", "/srv/jobs"), "sqlite:/srv/jobs/lots.db");
  EXPECT_EQ(ResolveJobStore("LOT7.num", "/srv/jobs"), "/srv/jobs/LOT7.num");
  EXPECT_EQ(ResolveJobStore("sqlite:/var/lots.db", "/srv/jobs"), "sqlite:/var/lots.db");
  EXPECT_EQ(ResolveJobStore("postgresql://a@b/c", "/srv/jobs"), "postgresql://a@b/c");
}

}  // namespace
}  // namespace burnwell
