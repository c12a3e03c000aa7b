#pragma once
// The chip sources file (chip-sources.csv beside the shipped chip list): one
// row per chip naming its data sheet and programming guide, the
// source of each field and the reasoning behind its core type. Comma-separated
// values with a header row whose first column is "chip"; a field may be
// quoted ("..." with "" for a quote inside) and then holds commas and line
// breaks. Pure functions: the caller reads the file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace burnwell {

struct ChipSourceRow {
  std::vector<std::pair<std::string, std::string>> fields;  // column name, value; in the file's order

  const std::string& chip() const { return fields.front().second; }
  // The value of a column; nullptr when the file has no such column.
  const std::string* find(std::string_view column) const;
};

struct ChipSourcesResult {
  bool ok = false;
  std::string error;  // what is wrong and on which line (1-based), when !ok
  std::vector<ChipSourceRow> rows;
};

// Reads the whole file. Refused: no header, a header without "chip" first, an
// empty or repeated column name, a row with another number of fields, an
// unterminated or stray quote, an empty or repeated chip name.
ChipSourcesResult ParseChipSources(std::string_view text);

// The row of a chip (exact name), or nullptr.
const ChipSourceRow* FindChipSources(const std::vector<ChipSourceRow>& rows, std::string_view chip);

}  // namespace burnwell
