#pragma once
// The options that shape a board's runs, wherever they were set (pro.dat and
// the window's menus, burnwell-cli's flags, the Production window), and the
// one mapping from them to the engine's settings.
#include "protocol/engine.h"
#include "session/consent.h"

namespace burnwell {

struct RunSettings {
  int boardModel = 1;          // the model selected (0..5)
  bool resetIdleLevel = true;  // DTR level while the board runs
  bool icspMode = false;
  bool ignoreBlankCheck = false;
  int calInsertStyle = 1;      // 0 ask, 1 insert the chip's original, 2 use the file's
  bool quickMode = false;      // the window's one-shot run from an IDE
  bool verifyAfterProgram = true;  // programming reads the program memory back
};

// The reset line's level while the board runs, for board model `model`: the
// models with a choice of polarity (R340-S, R340-T) take `positive`, the
// others idle low.
inline bool ResetIdleLevelFor(int model, bool positive) { return (model == 1 || model == 2) && positive; }

// The engine settings of a run in `mode`. Only the window runs in quick mode
// (a one-shot run closes it); every run without a window verifies as a
// program run in another process left the chip: with "insert the chip's
// original", the chip's calibration stands for the image's. Gang runs and the
// Production window always read the program memory back after programming.
EngineSettings EngineSettingsFor(const RunSettings& settings, RunMode mode);

}  // namespace burnwell
