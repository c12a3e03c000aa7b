#pragma once
// The rules of the oscillator calibration word and the bandgap bits as pure
// functions: the expected instruction form, the texts of the questions, the
// comparison of the chip's values with the data about to be programmed, and
// the values the calibration dialog edits.
#include <cstddef>
#include <string>
#include <string_view>

namespace burnwell {

// The calibration word's expected high byte in place: 0x0C00 (MOVLW) for
// 12-bit program words (romBlank 0x0FFF), 0x3400 (RETLW) otherwise.
int OscalInstruction(int romBlank);

// Whether a calibration word is in its expected instruction form, and the
// word put into that form (its value byte kept).
bool CalibrationWordInForm(int word, int romBlank);
int CalibrationWordInFormOf(int word, int romBlank);

// Index of the calibration word, the last program word, in an image holding
// `romWordCount` program words; -1 when the chip has no program memory or the
// image holds no such word.
int CalibrationWordIndex(int romSize, size_t romWordCount);

// The question asked when the calibration word is not in the expected form.
std::string OscalFormQuestion(int romBlank, int word);

// The bandgap bits (bits 13 and 12 of fuse word 1) as two '1'/'0' characters.
std::string BandgapText(int fuseWord1);

// Fuse word 1 with its bandgap bits replaced by those of `bandgapText`
// ('1' sets the bit); the low 12 bits are kept, bits above 13 cleared.
int FuseWord1WithBandgap(int fuseWord1, std::string_view bandgapText);

// The edits' contents as the dialog's OK accepts them.
bool ValidOscalText(std::string_view text);    // exactly two hex digits, either case
bool ValidBandgapText(std::string_view text);  // exactly two of '0'/'1'

// The outcome of comparing the chip's calibration with the data.
struct CalibrationComparison {
  bool differs = false;
  std::string text;  // the report of every difference, each ending in two CRs
};

// chipCal/fileCal: the calibration values (compared only when haveCalWord);
// chipBG/fileBG: fuse word 1 AND 0x3000 of the chip and of the data (compared
// only when bandGap).
CalibrationComparison CompareCalibration(bool haveCalWord, int chipCal, int fileCal, bool bandGap, int chipBG,
                                         int fileBG);

// The Message Prompt question for a comparison that differs.
std::string CalibrationPrompt(const CalibrationComparison& comparison, bool flashChip);

// The calibration word that puts the chip's own value back into the data.
int OriginalCalibrationWord(int chipCal, int romBlank, int coreType);

// What programming does about a difference, by the calibration insert style.
enum class CalInsert { Ask, InsertOriginal, UseFile };
CalInsert CalInsertForStyle(int style);

}  // namespace burnwell
