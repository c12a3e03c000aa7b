// The calibration word and bandgap rules and the debug vector values as pure
// functions.
#include <gtest/gtest.h>

#include <string>

#include "chips/chip_definition.h"
#include "fuses/calibration.h"
#include "fuses/debug_vector.h"

namespace burnwell {
namespace {

TEST(CalibrationRules, InstructionFormByWordWidth) {
  EXPECT_EQ(OscalInstruction(0x0FFF), 0x0C00);
  EXPECT_EQ(OscalInstruction(0x3FFF), 0x3400);
  EXPECT_EQ(OscalInstruction(0xFFFF), 0x3400);
  EXPECT_EQ(OscalFormQuestion(0x3FFF, 0x3FFF),
            "The OSCAL value should be in the form of a RETLW instruction [ 34xx ]\r\rCurrently [ 3Fxx ]\r\r"
            "Do you want this changed?");
  EXPECT_EQ(OscalFormQuestion(0x0FFF, 0x0FFF),
            "The OSCAL value should be in the form of a MOVLW instruction [ 0Cxx ]\r\rCurrently [ 0Fxx ]\r\r"
            "Do you want this changed?");
}

TEST(CalibrationRules, WordFormKeepsTheValueByte) {
  struct Case {
    int word, romBlank;
    bool inForm;
    int putRight;
  } cases[] = {
      {0x3448, 0x3FFF, true, 0x3448},   // RETLW 48 on a 14-bit core
      {0x3FFF, 0x3FFF, false, 0x34FF},  // erased
      {0x0C48, 0x3FFF, false, 0x3448},  // a 12-bit MOVLW on a 14-bit core
      {0x0C5A, 0x0FFF, true, 0x0C5A},   // MOVLW 5A on a 12-bit core
      {0x0FFF, 0x0FFF, false, 0x0CFF},
      {0x3412, 0x0FFF, false, 0x0C12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << k.word << " blank " << k.romBlank);
    EXPECT_EQ(CalibrationWordInForm(k.word, k.romBlank), k.inForm);
    EXPECT_EQ(CalibrationWordInFormOf(k.word, k.romBlank), k.putRight);
    EXPECT_TRUE(CalibrationWordInForm(CalibrationWordInFormOf(k.word, k.romBlank), k.romBlank));
  }
}

TEST(CalibrationRules, WordIndexOnlyForAWordThatExists) {
  EXPECT_EQ(CalibrationWordIndex(0x400, 0x400), 0x3FF);
  EXPECT_EQ(CalibrationWordIndex(0x400, 0x401), 0x3FF);
  EXPECT_EQ(CalibrationWordIndex(0x400, 0), -1);
  EXPECT_EQ(CalibrationWordIndex(0x400, 0x3FF), -1);
  EXPECT_EQ(CalibrationWordIndex(0, 0), -1);
  EXPECT_EQ(CalibrationWordIndex(-3, 10), -1);
}

TEST(CalibrationRules, BandgapBits) {
  EXPECT_EQ(BandgapText(0x3FFF), "11");
  EXPECT_EQ(BandgapText(0x1000), "01");
  EXPECT_EQ(BandgapText(0x2ABC), "10");
  EXPECT_EQ(BandgapText(0x0FFF), "00");
  EXPECT_EQ(FuseWord1WithBandgap(0x3ABC, "01"), 0x1ABC);  // bit 13 cleared, bit 12 set, low 12 bits kept
  EXPECT_EQ(FuseWord1WithBandgap(0x0123, "10"), 0x2123);
  EXPECT_EQ(FuseWord1WithBandgap(0xFFFF, "00"), 0x0FFF);
}

TEST(CalibrationRules, EditTextsTheOkAccepts) {
  struct Case {
    const char* text;
    bool oscal, bandgap;
  } cases[] = {{"5A", true, false}, {"5a", true, false}, {"01", true, true}, {"11", true, true},
               {"5", false, false}, {"5AB", false, false}, {"", false, false}, {"G1", false, false},
               {"1 ", false, false}, {"21", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValidOscalText(c.text), c.oscal);
    EXPECT_EQ(ValidBandgapText(c.text), c.bandgap);
  }
}

TEST(CalibrationRules, ComparisonTexts) {
  CalibrationComparison same = CompareCalibration(true, 0x5A, 0x5A, true, 0x3000, 0x3000);
  EXPECT_FALSE(same.differs);
  EXPECT_EQ(same.text, "");

  CalibrationComparison cal = CompareCalibration(true, 0x5A, 0xFF, false, 0x1000, 0x3000);
  EXPECT_TRUE(cal.differs);
  EXPECT_EQ(cal.text,
            "Calibration data from chip does not match new programming data\r\rChip = 0x5A     File = 0xFF\r\r");

  CalibrationComparison both = CompareCalibration(true, 0x0B, 0x5A, true, 0x1000, 0x3000);
  EXPECT_EQ(both.text,
            "Calibration data from chip does not match new programming data\r\rChip = 0x0B     File = 0x5A\r\r"
            "Bandgap data from chip does not match new programming data\r\rChip = 01     File = 11\r\r");

  // Without a calibration word only the bandgap bits are compared.
  CalibrationComparison noWord = CompareCalibration(false, 0x0B, 0x5A, true, 0x2000, 0x2000);
  EXPECT_FALSE(noWord.differs);

  EXPECT_EQ(CalibrationPrompt(cal, true), cal.text + "Continue programming with new data?");
  EXPECT_EQ(CalibrationPrompt(cal, false),
            cal.text + "The new data may not program properly?\r\rContinue programming with new data?");
}

TEST(CalibrationRules, OriginalWordAndInsertStyles) {
  EXPECT_EQ(OriginalCalibrationWord(0x5A, 0x3FFF, BIT14_A), 0x345A);
  EXPECT_EQ(OriginalCalibrationWord(0x5A, 0x0FFF, BIT12_A), 0x0C5A);
  EXPECT_EQ(OriginalCalibrationWord(0x5A, 0x0FFF, BIT14_H), 0x0C5A);
  EXPECT_EQ(CalInsertForStyle(0), CalInsert::Ask);
  EXPECT_EQ(CalInsertForStyle(1), CalInsert::InsertOriginal);
  EXPECT_EQ(CalInsertForStyle(2), CalInsert::UseFile);
  EXPECT_EQ(CalInsertForStyle(-1), CalInsert::UseFile);  // shown as Use File in the menu
}

TEST(DebugVector, AddressToBytesAndDisplay) {
  struct Case {
    const char* typed;
    const char* address;
    uint8_t hi, lo;
    const char* display;
  } cases[] = {
      {"", "0000", 0x00, 0x00, "0x EF FO 00 00"},   {"12", "0012", 0x00, 0x09, "0x EF FO 00 09"},
      {"0013", "0013", 0x00, 0x09, "0x EF FO 00 09"}, {"FFFF", "FFFF", 0x7F, 0xFF, "0x EF FO 7F FF"},
      {"abc", "0ABC", 0x05, 0x5E, "0x EF FO 05 5E"},  {"8000", "8000", 0x40, 0x00, "0x EF FO 40 00"},
      {"12G4", "0000", 0x00, 0x00, "0x EF FO 00 00"}, {"12345", "0000", 0x00, 0x00, "0x EF FO 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const DebugVectorValues v = ComputeDebugVector(c.typed);
    EXPECT_EQ(v.address, c.address);
    EXPECT_EQ(v.bytes[0], 0xF0);
    EXPECT_EQ(v.bytes[1], c.hi);
    EXPECT_EQ(v.bytes[2], c.lo);
    EXPECT_EQ(v.display, c.display);
  }
}

}  // namespace
}  // namespace burnwell
