#include "chips/chip_sources.h"

#include <set>

namespace burnwell {

namespace {

// Splits the text into records of fields; false with an error on bad quoting.
bool SplitRecords(std::string_view text, std::vector<std::vector<std::string>>& records, std::vector<int>& lines,
                  std::string& error) {
  size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    std::vector<std::string> fields;
    const int recordLine = line;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) {
            error = "line " + std::to_string(recordLine) + ": a quoted field does not end";
            return false;
          }
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          error = "line " + std::to_string(line) + ": text after a quoted field";
          return false;
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          if (text[i] == '"') {
            error = "line " + std::to_string(line) + ": a quote inside an unquoted field";
            return false;
          }
          field += text[i++];
        }
      }
      fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
    records.push_back(std::move(fields));
    lines.push_back(recordLine);
  }
  return true;
}

}  // namespace

const std::string* ChipSourceRow::find(std::string_view column) const {
  for (const auto& [name, value] : fields)
    if (name == column) return &value;
  return nullptr;
}

ChipSourcesResult ParseChipSources(std::string_view text) {
  ChipSourcesResult r;
  std::vector<std::vector<std::string>> records;
  std::vector<int> lines;
  if (!SplitRecords(text, records, lines, r.error)) return r;
  if (records.empty()) {
    r.error = "no header line";
    return r;
  }
  const std::vector<std::string>& header = records.front();
  if (header.front() != "chip") {
    r.error = "line 1: the first column is not \"chip\"";
    return r;
  }
  std::set<std::string> columns;
  for (const auto& name : header) {
    if (name.empty() || !columns.insert(name).second) {
      r.error = "line 1: an empty or repeated column name";
      return r;
    }
  }
  std::set<std::string> chips;
  for (size_t k = 1; k < records.size(); ++k) {
    const std::vector<std::string>& fields = records[k];
    if (fields.size() == 1 && fields.front().empty()) continue;  // a blank line
    const std::string where = "line " + std::to_string(lines[k]) + ": ";
    if (fields.size() != header.size()) {
      r.error = where + std::to_string(fields.size()) + " fields, the header has " + std::to_string(header.size());
      r.rows.clear();
      return r;
    }
    if (fields.front().empty() || !chips.insert(fields.front()).second) {
      r.error = where + "an empty or repeated chip name";
      r.rows.clear();
      return r;
    }
    ChipSourceRow row;
    for (size_t c = 0; c < fields.size(); ++c) row.fields.emplace_back(header[c], fields[c]);
    r.rows.push_back(std::move(row));
  }
  r.ok = true;
  return r;
}

const ChipSourceRow* FindChipSources(const std::vector<ChipSourceRow>& rows, std::string_view chip) {
  for (const auto& row : rows)
    if (row.chip() == chip) return &row;
  return nullptr;
}

}  // namespace burnwell
