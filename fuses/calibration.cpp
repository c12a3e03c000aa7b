#include "fuses/calibration.h"

#include "chips/chip_definition.h"
#include "fuses/fuse_model.h"
#include "base/hex_text.h"

namespace burnwell {

int OscalInstruction(int romBlank) { return romBlank == 0x0FFF ? 0x0C00 : 0x3400; }

bool CalibrationWordInForm(int word, int romBlank) { return (word & 0xFF00) == OscalInstruction(romBlank); }

int CalibrationWordInFormOf(int word, int romBlank) { return (word & 0xFF) | OscalInstruction(romBlank); }

int CalibrationWordIndex(int romSize, size_t romWordCount) {
  if (romSize <= 0 || static_cast<size_t>(romSize) > romWordCount) return -1;
  return romSize - 1;
}

std::string OscalFormQuestion(int romBlank, int word) {
  const std::string hh = HexN(static_cast<unsigned>(word) & 0xFFFFu, 4).substr(0, 2);
  const std::string form = romBlank == 0x0FFF ? "a MOVLW instruction [ 0Cxx ]" : "a RETLW instruction [ 34xx ]";
  return "The OSCAL value should be in the form of " + form + "\r\rCurrently [ " + hh + "xx ]" + "\r" + "\r" +
         "Do you want this changed?";
}

std::string BandgapText(int fuseWord1) {
  std::string text;
  text += (fuseWord1 & 0x2000) ? '1' : '0';
  text += (fuseWord1 & 0x1000) ? '1' : '0';
  return text;
}

int FuseWord1WithBandgap(int fuseWord1, std::string_view bandgapText) {
  int word = fuseWord1 & 0x0FFF;
  if (bandgapText.size() > 0 && bandgapText[0] == '1') word += 0x2000;
  if (bandgapText.size() > 1 && bandgapText[1] == '1') word += 0x1000;
  return word;
}

bool ValidOscalText(std::string_view text) { return text.size() == 2 && VerifyHEX(text) >= 0; }

bool ValidBandgapText(std::string_view text) {
  return text.size() == 2 && (text[0] == '0' || text[0] == '1') && (text[1] == '0' || text[1] == '1');
}

CalibrationComparison CompareCalibration(bool haveCalWord, int chipCal, int fileCal, bool bandGap, int chipBG,
                                         int fileBG) {
  CalibrationComparison c;
  if (haveCalWord && chipCal != fileCal) {
    c.differs = true;
    c.text = "Calibration data from chip does not match new programming data\r\rChip = 0x" + HexN(chipCal & 0xFF, 2) +
             "     File = 0x" + HexN(fileCal & 0xFF, 2) + "\r" + "\r";
  }
  if (bandGap && chipBG != fileBG) {
    c.differs = true;
    c.text += std::string("Bandgap data from chip does not match new programming data") + "\r" + "\r" + "Chip = " +
              DecToBinary(chipBG >> 12, 2) + "     File = " + DecToBinary(fileBG >> 12, 2) + "\r" + "\r";
  }
  return c;
}

std::string CalibrationPrompt(const CalibrationComparison& comparison, bool flashChip) {
  std::string text = comparison.text;
  if (!flashChip) text += std::string("The new data may not program properly?") + "\r" + "\r";
  return text + "Continue programming with new data?";
}

int OriginalCalibrationWord(int chipCal, int romBlank, int coreType) {
  const int instruction = (romBlank == 0x0FFF || coreType == BIT14_H) ? 0x0C00 : 0x3400;
  return (chipCal & 0xFF) + instruction;
}

CalInsert CalInsertForStyle(int style) {
  if (style == 0) return CalInsert::Ask;
  if (style == 1) return CalInsert::InsertOriginal;
  return CalInsert::UseFile;  // 2, and any other value the menu shows as Use File
}

}  // namespace burnwell
