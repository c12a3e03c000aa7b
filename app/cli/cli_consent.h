#pragma once
#include "app/controller.h"

namespace burnwell::cli {

class CliOperator;

// The chip is erased but for its factory calibration word.
bool OnlyCalibrationNotErased(const BlankDetail& blank);

// Lets `op` answer Yes to the questions the command line has consented to.
void InstallConsentRules(Controller& c, CliOperator& op);

}  // namespace burnwell::cli
