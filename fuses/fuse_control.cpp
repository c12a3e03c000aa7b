// Controller: fuses, calibration and debug vector.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::CreateFuseValueFromFuseEdits() {}
void Controller::UpdateFuses16() {}
void Controller::UpdateFuses1214() {}
void Controller::UpdateIDedit() {}
void Controller::ResetFuseEdits() {}
void Controller::FuseButtClick() {}
void Controller::FuseValue1Click() {}
void Controller::DefButtClick() {}
void Controller::FuseEditorActivate() {}
void Controller::FuseEditorClose() {}
bool Controller::CheckOscalValue() { return false; }
bool Controller::SetOscalFmValues(bool /*check*/) { return false; }
bool Controller::SetCalibrationValues() { return false; }
void Controller::OscalButtClick() {}
bool Controller::OscalOkClick(bool& /*closeWithOk*/) { return false; }
void Controller::OscalReadButtClick() {}
void Controller::ReadCalibrationWords1Click() {}
void Controller::CalStyleClick(int /*style*/) {}
void Controller::SetCalInsertStyle() {}
CalCheckResult Controller::CalibrationCheckBeforeProgramming() { return CalCheckResult::GoOn; }
void Controller::DebugFormClose() {}

}  // namespace burnwell
