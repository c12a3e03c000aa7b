#pragma once
// What the port and erase dialogs hold. The dialogs only display these models
// and forward keys and buttons to the controller. The dialogs that edit data
// (chips, code, fuses, calibration, debug vector) keep it in their own
// folders' classes.
#include <string>

namespace burnwell {

// TPortFm: "Serial Port Change".
struct PortDialogModel {
  std::string text;  // the one-character edit
};

// TEraseFm: "Erase".
struct EraseDialogModel {
  bool eraseChip = false;  // false: "Erase Check" (Echeck) checked; true: "Erase Chip" (Echip)
};

}  // namespace burnwell
