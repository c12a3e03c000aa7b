#include "image/image_document.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/hex_text.h"
#include "image/hex_writer.h"

namespace burnwell {

namespace {

// Every message about a file names it, under the message.
std::string FileNote(const std::string& path) { return "\r\rFile: " + path; }

// A file that is not Intel HEX at all: said plainly, with the start of its
// first line (a binary file's line can be long and unreadable).
std::string NotHexText(const std::string& firstLine) {
  std::string shown;
  for (char c : firstLine.substr(0, 40)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (firstLine.size() > 40) shown += "...";
  return "Error in HEX file - line 1\r\r" + shown +
         "\r\rThis is not an Intel HEX file: its lines must begin with \":\".";
}

std::string Address(uint64_t a) { return "0x" + HexN(static_cast<unsigned>(a), a > 0xFFFF ? 6 : 4); }

std::string Span(const HexSpan& span) { return Address(span.first) + "-" + Address(span.last); }

}  // namespace

std::string BeyondRanges(const HexBeyond& beyond) {
  std::string text;
  if (beyond.program) text = "program memory " + Span(*beyond.program);
  if (beyond.eeprom) text += (text.empty() ? "" : ", ") + std::string("EEPROM ") + Span(*beyond.eeprom);
  return text;
}

std::string BeyondText(const HexBeyond& beyond, const ChipDefinition& chip) {
  if (!beyond.any()) return {};
  std::string text = "The file holds data beyond the " + chip.ChipName + ":";
  if (beyond.program) {
    const uint64_t end = static_cast<uint64_t>(std::max(chip.ROMsize, 0)) * (chip.is16Bit() ? 2 : 1);
    text += "\rprogram memory " + Span(*beyond.program) +
            (end == 0 ? std::string(" (the chip has none)") : " (the chip's ends at " + Address(end - 1) + ")");
  }
  if (beyond.eeprom) {
    const int size = chip.FlashChip ? chip.EEPROMsize : 0;
    text += "\rEEPROM " + Span(*beyond.eeprom) +
            (size <= 0 ? std::string(" (the chip has none)")
                       : " (the chip's ends at " + Address(static_cast<uint64_t>(size - 1)) + ")");
  }
  return text;
}

std::string WarningText(const HexWarning& warning, const std::string& path) {
  switch (warning.kind) {
    case HexWarningKind::NoEndRecord:
      return path + " has no end record: it may be cut off at address " + Address(warning.address);
    case HexWarningKind::Overlap:
      return path + " has records that overlap with different data at address " + Address(warning.address) +
             " (the later record is kept)";
    case HexWarningKind::NoData:
      return path + " holds no data";
  }
  return {};
}

HexBeyond ImageDocument::Beyond() const {
  HexBeyond all;
  for (const auto& n : Notes) all.add(n.beyond);
  return all;
}

std::vector<std::string> ImageDocument::WarningTexts() const {
  std::vector<std::string> texts;
  for (const auto& n : Notes)
    for (const auto& w : n.warnings) texts.push_back(WarningText(w, n.path));
  return texts;
}

std::string ImageDocument::LoadStatusText(const ChipDefinition& chip) const {
  std::string text;
  const HexBeyond beyond = Beyond();
  if (beyond.any()) text = "Data beyond the " + chip.ChipName + ": " + BeyondRanges(beyond);
  for (const auto& w : WarningTexts()) text += (text.empty() ? "" : "; ") + w;
  return text;
}

void ImageDocument::Reset(const ChipDefinition& chip, bool fill, bool forgetFiles) {
  ResetImageData(Image, chip, fill, forgetFiles);
  if (forgetFiles) Notes.clear();
}

void ImageDocument::ComputeExtents(const ChipDefinition& chip) {
  const ImageExtents ext = ComputeProgrammingExtents(Image, chip);
  Image.RomExtent = ext.rom;
  Image.EepromExtent = ext.eeprom;
}

ImageDocument::HexRead ImageDocument::ReadHexFile(FileSystem& files, const std::string& path,
                                                  const ChipDefinition& chip, HexReadOptions options,
                                                  const std::function<bool()>& acceptWiderWords) {
  HexRead read;
  try {
    if (!files.FileExists(path)) return read;  // a file that is gone is no error to report
    std::vector<std::string> lines;
    if (!ReadTextLines(files, path, lines)) {
      read.error = std::string(kHexReadErrorText) + FileNote(path);
      return read;
    }
    HexReader reader(chip, options);
    if (!reader.Read(lines)) {
      read.error = (reader.NotHexAtAll() ? NotHexText(lines.front()) : reader.ErrorMessage()) + FileNote(path);
      return read;
    }
    if (reader.HasWiderWords() && !acceptWiderWords()) return read;
    reader.MaskWords();
    read.data = reader.TakeData();
    read.data.source = path;
    read.ok = true;
  } catch (const std::bad_alloc&) {
    // A file far too large to be a HEX file for any chip.
    read = HexRead{};
    read.error = std::string(kHexReadErrorText) + FileNote(path);
  }
  return read;
}

void ImageDocument::Take(const ChipDefinition& chip, const HexFileData& data, bool merge) {
  if (merge)
    ApplyMerged(Image, chip, data);
  else
    ApplyLoaded(Image, data);
  if (!merge) Notes.clear();
  Notes.push_back({data.source, data.hasData, data.beyond, data.warnings});
  // Files without a single data byte are no blank image to program.
  if (std::none_of(Notes.begin(), Notes.end(), [](const HexFileNote& n) { return n.hasData; }))
    ResetImageData(Image, chip, false, false);
}

ImageDocument::HexSetRead ImageDocument::ReadHexFiles(FileSystem& files, const std::vector<std::string>& paths,
                                                      const ChipDefinition& chip, HexReadOptions options,
                                                      const std::function<bool()>& acceptWiderWords) {
  HexSetRead set;
  set.data.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    HexRead read = ReadHexFile(files, paths[i], chip, options, acceptWiderWords);
    if (!read.ok) {
      set.failed = i;
      set.error = std::move(read.error);
      set.data.clear();
      return set;
    }
    set.data.push_back(std::move(read.data));
  }
  set.ok = true;
  return set;
}

void ImageDocument::TakeSet(const ChipDefinition& chip, const std::vector<HexFileData>& set) {
  for (size_t i = 0; i < set.size(); ++i) Take(chip, set[i], i != 0);
}

bool ImageDocument::Save(FileSystem& files, const std::string& path, const ChipDefinition& chip) {
  ComputeExtents(chip);
  if (chip.is16Bit() && Image.IdDigits.size() < 8) Image.IdDigits = PadIdDigits(Image.IdDigits, 8);
  std::vector<std::string> lines;
  if (!BuildHexLines(Image, chip, lines) || !WriteTextLines(files, path, lines)) return false;
  Image.FileNames = {path};
  Image.DataChanged = false;
  return true;
}

}  // namespace burnwell
