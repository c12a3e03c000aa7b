// burnwell-cli's consent rules: naming a board command on the command line
// consents to what that command plainly does. The window asks as always.
#include "app/cli/cli_consent.h"

#include "app/cli/cli_host.h"

namespace burnwell::cli {

bool OnlyCalibrationNotErased(const BlankDetail& b) {
  return b.calibrationOnly && b.rom && b.eeprom && b.id && b.config;
}

void InstallConsentRules(Controller& c, CliOperator& op) {
  c.BeforeQuestion = [&c, &op](const Question& q) {
    // `program` over a chip in its factory state (nothing but the calibration
    // word in ROM): erase and program as the Yes answer would; the calibration
    // is kept as the calibration style says.
    if (q.id == QuestionId::ProgramNotBlank) {
      const auto& blank = c.engine().runOutcome().blank;
      if (blank && OnlyCalibrationNotErased(*blank)) op.consentToNext = true;
    }
  };
}

}  // namespace burnwell::cli
