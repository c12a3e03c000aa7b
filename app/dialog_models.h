#pragma once
// What the small dialogs hold. The dialogs only display these models and
// forward keys and buttons to the controller; some of their contents are part
// of the data (the fuse slots, the OSCAL and debug vector values).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuses/fuse_model.h"

namespace burnwell {

// TPortFm: "Serial Port Change".
struct PortDialogModel {
  std::string text;  // the one-character edit
};

// TEraseFm: "Erase".
struct EraseDialogModel {
  bool eraseChip = false;  // false: "Erase Check" (Echeck) checked; true: "Erase Chip" (Echip)
};

// TOscCalFm.
struct OscalDialogModel {
  std::string instruction = "0C";  // red bold caption, two hex digits
  std::string oscal = "FF";        // OSCAL edit
  std::string bandgap = "11";      // bandgap edit
  bool bandgapVisible = false;     // "Bandgap" caption and edit
  bool panelEnabled = true;        // the main panel (disabled while a read runs)
  std::string activatedOscal, activatedBandgap;  // texts captured at FormActivate
};

// TDebugFm: "DEBUG Vector".
struct DebugDialogModel {
  std::string address = "0000";     // the address edit
  std::array<uint8_t, 3> bytes{0xF0, 0x00, 0x00};
  std::string display = "0x EF FO 00 00";
};

// TEditCodeFm: the value cells of both grids (row r of the grid is entry r-1).
struct CodeEditorModel {
  std::vector<std::string> romValues;
  std::vector<std::string> eepromValues;
  int EditMask = 0x3FFF;
  std::array<std::string, 2> romHeadings{"", ""};
  std::array<std::string, 2> eepromHeadings{"", ""};
};

// TEditFm: "Chip Editor".
struct ChipEditorModel {
  struct Row {
    std::string chip;      // first 8 characters of the name
    std::string included;  // "Y" or "N"
  };
  std::vector<std::string> lines;  // chipinfo.cid as read from disk
  std::vector<Row> rows;           // grid rows below the header
  int selectedRow = -1;            // grid row (1-based, the header is row 0), -1 none
  bool changed = false;
  std::string refusal;             // non-empty: the file cannot be edited safely, and why
};

}  // namespace burnwell
