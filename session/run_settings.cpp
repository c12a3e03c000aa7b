#include "session/run_settings.h"

namespace burnwell {

EngineSettings EngineSettingsFor(const RunSettings& in, RunMode mode) {
  EngineSettings s;
  s.boardModel = in.boardModel;
  s.resetIdleLevel = in.resetIdleLevel;
  s.icspMode = in.icspMode;
  s.ignoreBlankCheck = in.ignoreBlankCheck;
  s.calInsertStyle = in.calInsertStyle;
  s.verifyAfterProgram = in.verifyAfterProgram;
  s.quickMode = mode == RunMode::Interactive && in.quickMode;
  s.verifyTakesChipCalibration = mode != RunMode::Interactive;
  return s;
}

}  // namespace burnwell
