// Controller: port management and the board reset line.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
bool Controller::ActivateSerialPort(int /*port*/) { return false; }
void Controller::SetProgrammerReset(bool /*level*/) {}
void Controller::ResetSerial(bool /*showReady*/) {}
void Controller::SerialOff1Click() {}
void Controller::Port1Click() {}
bool Controller::PortDialogOkClick() { return false; }
bool Controller::PortDialogKey(char /*key*/) { return false; }
void Controller::Positive1Click() {}
void Controller::Negative1Click() {}
void Controller::Serial1PortLost(const std::string& /*reason*/) {}

}  // namespace burnwell
