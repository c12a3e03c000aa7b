#pragma once
// The calibration dialog's flow (TOscCalFm): the check of the calibration
// word's form, the values shown (the image's or the chip's), OK's questions
// and the write into the image, the read from the chip, and the calibration
// insert style of the Options menu. The rules live in fuses/ (OscalEditor
// and calibration.h); this class only runs the dialog.
#include <string>

#include "fuses/fuse_editor.h"

namespace burnwell {

class Controller;

class CalibrationPresenter {
 public:
  explicit CalibrationPresenter(Controller& c) : m_c(c) {}
  CalibrationPresenter(const CalibrationPresenter&) = delete;
  CalibrationPresenter& operator=(const CalibrationPresenter&) = delete;

  // What the dialog shows and edits.
  OscalEditor& dialog() { return m_dialog; }
  const OscalEditor& dialog() const { return m_dialog; }

  // Puts a calibration word in the wrong form right after asking; false
  // when the question was cancelled.
  bool CheckOscalValue();
  // The dialog's values from the image (after that check when `check`).
  bool SetOscalFmValues(bool check);
  // The dialog's values into the image; false when it holds no calibration word.
  bool SetCalibrationValues();
  // The chip's values as a read found them.
  void ShowChipValues(const std::string& oscal, const std::string& bandgap);
  void OscalButtClick();
  bool OscalOkClick(bool& closeWithOk);  // false keeps the dialog open
  void OscalReadButtClick();
  void ReadCalibrationAndBG();  // the chip's calibration word and bandgap bits, from the board
  void CalStyleClick(int style);
  void SetCalInsertStyle();  // the menu marks for the style in use

 private:
  Controller& m_c;
  OscalEditor m_dialog;
};

}  // namespace burnwell
