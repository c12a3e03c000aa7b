// Key filters of the small edits (placeholder bodies until built).
#include "fuses/edit_keys.h"

namespace burnwell {
bool IDeditKeyPress(char&) { return true; }
bool OscEditKeyPress(char&) { return true; }
bool BGeditKeyPress(char&) { return true; }
bool DbEditKeyPress(char&) { return true; }
}  // namespace burnwell
