#pragma once
// The code view's hex dump: "ROM DATA" and "EEPROM DATA" sections of
// 57-character lines (label, eight values, ASCII column), built from the image.
// The main window draws sixteen of them from the scroll position.
#include <cstddef>
#include <string>
#include <vector>

#include "image/memory_image.h"

namespace burnwell {

struct ChipDefinition;

inline constexpr int kCodeViewRows = 16;
inline constexpr size_t kCodeLineLength = 57;

// The dump lines of the image (CreateCodeData's contents). Only complete
// groups of eight words or bytes are shown.
std::vector<std::string> BuildCodeViewLines(const MemoryImage& image, const ChipDefinition& chip);

// The scroll bar's maximum for that many lines shown `rows` at a time
// (16 at the window's own size): lines - rows, at least 0.
int CodeScrollMaximum(size_t lineCount, int rows = kCodeViewRows);

}  // namespace burnwell
