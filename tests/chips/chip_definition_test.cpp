// Reading a record into a ChipDefinition, the values selection derives, the
// socket picture by image, ICSP mode and board model, and the chip description.
#include <gtest/gtest.h>

#include "chips/chip_describe.h"
#include "chips/chip_file.h"
#include "tests/chips/chip_records.h"

namespace burnwell {
namespace {

using testing::File;
using testing::Named;
using testing::RecordSpec;

ChipDefinition Read(std::vector<std::string> lines, int index, const std::string& entry) {
  std::string name;
  EXPECT_EQ(SyntaxCheckChipList(lines, name), -1);
  auto def = ExtractChipInfo(lines, index, entry);
  EXPECT_TRUE(def.has_value());
  if (!def) return {};
  DeriveChipFields(*def);
  return *def;
}

TEST(ExtractChipInfo, ReadsEveryFieldOfTheRecord) {
  RecordSpec r = Named("16F88");
  r.socket = "18pin";
  r.power = "VPP1FASTVCC";
  r.core = "BIT14_B";
  r.rom = "1000";
  r.eeprom = "12100";
  r.fuseBlank = "3FFF2FFF";
  r.cal = "Y";
  r.icspOnly = "Y";
  r.chipId = "0760";
  r.lists = {"LIST1 FUSE2 \"IESO\" \"On\"=3FFF \"Off\"=3FFD", "LIST2 FUSE1 \"Both\" \"A\"=3FFF&3FFB"};
  const ChipDefinition c = Read(File({Named("OTHER"), r}), 1, "16F88");
  EXPECT_EQ(c.ChipName, "16F88");
  EXPECT_EQ(c.SocketImage, 2);
  EXPECT_EQ(c.EraseMode, 1);
  EXPECT_TRUE(c.FlashChip);
  EXPECT_TRUE(c.FastPower);
  EXPECT_EQ(c.PowerSequence, 3);
  EXPECT_EQ(c.ProgramDelay, 10);
  EXPECT_EQ(c.ProgramTries, 1);
  EXPECT_EQ(c.OverProgram, 0);
  EXPECT_EQ(c.CoreType, BIT14_B);
  EXPECT_EQ(c.ROMsize, 0x1000);
  EXPECT_EQ(c.EepromPrefix, 0x12);
  EXPECT_EQ(c.EEPROMsize, 0x100);
  EXPECT_EQ(c.FuseCount, 2);
  EXPECT_EQ(c.FUSEblank[1], 0x3FFF);
  EXPECT_EQ(c.FUSEblank[2], 0x2FFF);
  for (size_t i = 3; i <= 7; ++i) EXPECT_EQ(c.FUSEblank[i], 0xFFFF);
  EXPECT_FALSE(c.CPwarn);
  EXPECT_TRUE(c.CALword);
  EXPECT_FALSE(c.BandGap);
  EXPECT_TRUE(c.ICSPonly);
  EXPECT_EQ(c.ChipID, 0x0760);
  EXPECT_EQ(c.ListFuse[1], 2);
  EXPECT_EQ(c.ListFuse[2], 1);
  for (size_t n = 3; n <= 34; ++n) EXPECT_EQ(c.ListFuse[n], -1);
  ASSERT_EQ(c.Lists.size(), 2u);
  EXPECT_EQ(c.Lists[0].name, "IESO");
  EXPECT_EQ(c.Lists[0].entries,
            (std::vector<std::string>{"On" + std::string(40, ' ') + "3FFF", "Off" + std::string(40, ' ') + "3FFD"}));
  EXPECT_EQ(c.Lists[1].entries, (std::vector<std::string>{"A" + std::string(40, ' ') + "3FFF&3FFB"}));
}

TEST(ExtractChipInfo, KeepsOptionNamesAndValuesAsWritten) {
  RecordSpec r;
  r.lists = {"list1 fuse1 \"Code  Protect\" \"All On\" =  0f0f  \"Off\"=3FFF"};
  const ChipDefinition c = Read(File({r}), 0, "16F84A");
  ASSERT_EQ(c.Lists.size(), 1u);
  EXPECT_EQ(c.Lists[0].name, "Code  Protect");
  EXPECT_EQ(c.Lists[0].entries[0], "All On" + std::string(40, ' ') + "0f0f");
}

TEST(ExtractChipInfo, HasNoRecordForAnIndexOutOfRange) {
  std::vector<std::string> lines = File({Named("A")});
  std::string name;
  ASSERT_EQ(SyntaxCheckChipList(lines, name), -1);
  EXPECT_FALSE(ExtractChipInfo(lines, 1, "B").has_value());
  EXPECT_FALSE(ExtractChipInfo(lines, -1, "").has_value());
  EXPECT_FALSE(ExtractChipInfo({}, 0, "A").has_value());
}

struct DeriveCase {
  const char* name;
  const char* core;
  const char* cal;
  const char* bandgap;
  const char* power;
  int romBlank;
  int flags;
  bool idAfterRom;
};

TEST(DeriveChipFields, BlankWordFlagsAndIdPlacement) {
  const DeriveCase cases[] = {
      {"18F452", "BIT16_A", "Y", "N", "VCCVPP1", 0xFFFF, 5, false},
      {"18F4550", "BIT16_B", "N", "N", "VCCVPP1", 0xFFFF, 0, false},
      {"18FX", "BIT16_C", "N", "N", "VCCFASTVPP2", 0xFFFF, 8, false},
      {"12F629", "BIT14_E", "Y", "Y", "VPP1VCC", 0x3FFF, 3, false},
      {"16F737", "BIT14_F", "N", "N", "VCCVPP1", 0x3FFF, 16, false},
      {"16F747", "BIT14_F", "N", "N", "VCCVPP1", 0x3FFF, 16, false},
      {"16F767", "BIT14_F", "N", "N", "VCCVPP1", 0x3FFF, 16, false},
      {"16F777", "BIT14_F", "N", "N", "VCCVPP1", 0x3FFF, 0, false},
      {"16F7370", "BIT14_F", "N", "N", "VCCVPP1", 0x3FFF, 0, false},
      {"16F54", "BIT12_B", "N", "N", "VCCVPP1", 0x0FFF, 0, true},
      {"16F57", "BIT12_A", "N", "N", "VCCVPP1", 0x0FFF, 0, true},
      {"16F59", "BIT12_B", "N", "N", "VCCVPP1", 0x0FFF, 0, false},
      {"12F508", "BIT14_H", "Y", "N", "VPP2FASTVCC", 0x0FFF, 9, false},
      {"16F84A", "BIT14_G", "N", "N", "VCC", 0x3FFF, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordSpec r = Named(c.name);
    r.core = c.core;
    r.cal = c.cal;
    r.bandgap = c.bandgap;
    r.power = c.power;
    r.lists.clear();
    const ChipDefinition d = Read(File({r}), 0, c.name);
    EXPECT_EQ(d.ROMblank, c.romBlank);
    EXPECT_EQ(d.ChipFlags, c.flags);
    EXPECT_EQ(d.IDafterROM, c.idAfterRom);
  }
}

TEST(CoreTypeRules, CalibrationButtonAndIdEdit) {
  for (int core : {BIT16_A, BIT16_B, BIT16_C, BIT12_B}) EXPECT_FALSE(CalButtonFollowsCalWord(core)) << core;
  for (int core : {BIT14_A, BIT14_B, BIT14_C, BIT14_D, BIT14_E, BIT14_F, BIT14_G, BIT14_H, BIT12_A})
    EXPECT_TRUE(CalButtonFollowsCalWord(core)) << core;
  EXPECT_FALSE(IdEditShown(BIT12_A));
  EXPECT_TRUE(IdEditShown(BIT12_B));
  EXPECT_EQ(CoreTypeFromKeyword("BIT14_G"), 3);
  EXPECT_EQ(CoreTypeFromKeyword("BIT14_A"), 5);
  EXPECT_EQ(CoreTypeFromKeyword("BIT14_F"), 10);
  EXPECT_EQ(CoreTypeFromKeyword("BIT12_B"), 11);
}

TEST(SocketPictureName, ByImageIcspModeAndBoardModel) {
  struct Case {
    bool selected;
    int image;
    bool icsp;
    int model;
    const char* picture;
  } cases[] = {
      {false, 2, false, 1, "sockets"}, {false, 0, true, 0, "sockets"},
      {true, 0, false, 0, "icsp128"},  {true, 0, false, 5, "icsp182"}, {true, 0, false, 1, "icsp"},
      {true, 0, false, 4, "icsp"},     {true, 2, true, 0, "icsp128"},  {true, 5, true, 5, "icsp182"},
      {true, 1, true, 2, "icsp"},      {true, 1, false, 1, "pin811"},  {true, 1, false, 0, "pin813"},
      {true, 1, false, 2, "pin813"},   {true, 8, false, 1, "pin1411"}, {true, 8, false, 3, "pin1413"},
      {true, 2, false, 1, "pin18"},    {true, 2, false, 5, "pin18"},   {true, 3, false, 4, "pin28n"},
      {true, 4, false, 0, "pin28w"},   {true, 5, false, 2, "pin40"},   {true, 6, false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.image << " icsp " << c.icsp << " model " << c.model);
    EXPECT_EQ(SocketPictureName(c.selected, c.image, c.icsp, c.model), c.picture);
  }
}

TEST(DescribeChip, PrintsTheChipAsTheCliShowsIt) {
  RecordSpec r = Named("16F88");
  r.socket = "8PIN";
  r.core = "BIT14_B";
  r.rom = "1000";
  r.eeprom = "00100";
  r.fuseBlank = "3FFF3FFF";
  r.cal = "Y";
  r.lists = {"LIST1 FUSE1 \"WDT\" \"Enabled\"=3FFF \"Disabled\"=3FFB", "LIST2 FUSE2 \"Both\" \"A B\"=3FFF&3FFE"};
  const ChipDefinition c = Read(File({r}), 0, "16F88");
  EXPECT_EQ(DescribeChip(c, 1), (std::vector<std::string>{
                                     "ChipName=16F88",
                                     "ROMsize=1000",
                                     "EEPROMsize=0100",
                                     "CoreType=BIT14_B",
                                     "ROMblank=3FFF",
                                     "ChipFlags=1",
                                     "FuseCount=2",
                                     "FUSEblank=3FFF 3FFF",
                                     "CPwarn=N",
                                     "CALword=Y",
                                     "BandGap=N",
                                     "FlashChip=Y",
                                     "ICSPonly=N",
                                     "ChipID=0560",
                                     "IDafterROM=N",
                                     "SocketImage=1",
                                     "Picture=pin811",
                                     "LIST1=FUSE1 \"WDT\": \"Enabled\"=3FFF, \"Disabled\"=3FFB",
                                     "LIST2=FUSE2 \"Both\": \"A B\"=3FFF&3FFE",
                                 }));
  EXPECT_EQ(DescribeChip(c, 0)[16], "Picture=pin813");
}

TEST(DescribeChip, IcspOnlyChipsShowTheConnector) {
  RecordSpec r = Named("10F200");
  r.socket = "18PIN";
  r.icspOnly = "Y";
  const ChipDefinition c = Read(File({r}), 0, "10F200");
  EXPECT_EQ(DescribeChip(c, 5)[16], "Picture=icsp182");
}

}  // namespace
}  // namespace burnwell
