// Controller: chip ID, calibration read and debug vector.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::ReadChipID1Click() {}
void Controller::ReadCalibrationAndBG() {}
void Controller::WriteDebugClick() {}
void Controller::ReadDebugClick() {}
bool Controller::ChipInfoState(int /*length*/) { return false; }

}  // namespace burnwell
