#include "session/run_settings.h"

namespace burnwell {

EngineSettings EngineSettingsFor(const RunSettings& in, RunMode mode) {
  EngineSettings s;
  s.boardModel = in.boardModel;
  s.resetIdleLevel = in.resetIdleLevel;
  s.icspMode = in.icspMode;
  s.ignoreBlankCheck = in.ignoreBlankCheck;
  s.calInsertStyle = in.calInsertStyle;
  // Nobody watches a gang or the Production window chip by chip: their
  // chips are always read back after programming.
  s.verifyAfterProgram = in.verifyAfterProgram || mode == RunMode::Gang || mode == RunMode::ProductionWindow;
  s.quickMode = mode == RunMode::Interactive && in.quickMode;
  s.verifyTakesChipCalibration = mode != RunMode::Interactive;
  return s;
}

}  // namespace burnwell
