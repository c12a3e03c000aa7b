#include "production/chip_bench.h"

#include "fuses/fuse_model.h"
#include "image/hex_reader.h"

namespace burnwell {

namespace {

constexpr const char* kMsgNeedsIcsp = "This chip requires ICSP Mode to be enabled.";

}  // namespace

ChipBench::ChipBench(FileLocations where, FileSystem& files)
    : m_where(std::move(where)), m_files(files), m_rules(LoadChecksumRules(m_where, m_files)) {}

MsgAnswer ChipBench::show(MsgKind kind, MsgButtons buttons, const std::string& text) {
  Question q;
  q.kind = kind;
  q.buttons = buttons;
  q.text = text;
  if (ask) return ask(q);
  return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
}

void ChipBench::setStatus(const std::string& text) {
  if (status) status(text);
}

bool ChipBench::loadChipList() {
  const std::string path = m_where.ChipListToRead(m_files);
  ChipListResult result = m_catalogue.LoadFile(m_files, path, settings.boardModel);
  // The names always match the lines just loaded: after a failure there are
  // none, so that no selection can read a record of another load.
  m_names = result.ok ? std::move(result.names) : std::vector<std::string>{};
  m_index = -1;
  if (!result.ok) show(MsgKind::Error, MsgButtons::Ok, result.error + ChipListFileNote(m_where, path));
  image().RomWords.clear();
  return result.ok;
}

bool ChipBench::selectChip(const std::string& name) {
  const int index = ChipCatalogue::IndexOf(m_names, name);
  if (index < 0 || !m_catalogue.Select(index, m_names[static_cast<size_t>(index)])) {
    m_index = -1;
    return false;
  }
  m_index = index;
  // Every selection starts with ICSP Mode off; the fuse editor shows the
  // chip's option lists, the ID edit as the core has it.
  settings.icspMode = false;
  m_fuses.ShowChip(chip(), image());
  if (chip().ICSPonly) {
    show(MsgKind::Information, MsgButtons::Ok, kMsgNeedsIcsp);
    settings.icspMode = true;
  }
  m_document.Reset(chip(), false, true);
  m_fuses.SelectFirstEntries();
  return true;
}

std::string ChipBench::selectedChip() const {
  return m_index < 0 ? std::string() : m_names[static_cast<size_t>(m_index)];
}

bool ChipBench::loadFileSet(const std::vector<std::string>& files) {
  if (m_index < 0) return false;
  image().FileNames = files;
  if (files.empty()) return true;
  const ImageDocument::HexSetRead read =
      ImageDocument::ReadHexFiles(m_files, files, chip(), HexReadOptions{eepromOverride}, [this] {
        return show(MsgKind::Confirmation, MsgButtons::YesNo, kCoreTypeQuestion) == MsgAnswer::Yes;
      });
  if (!read.ok) {
    if (!read.error.empty()) show(MsgKind::Error, MsgButtons::Ok, read.error);
    return false;
  }
  m_document.Reset(chip(), true, false);
  m_fuses.SelectFirstEntries();
  image().IdDigits = PadIdFront(image().IdDigits, image().IdMaxLength);
  m_document.TakeSet(chip(), read.data);
  decodeFuses();
  // No status line: the window's "Sorting data..." belongs to its code view,
  // which a file command has none of.
  return true;
}

void ChipBench::resetImage() {
  m_document.Reset(chip(), false, true);
  m_fuses.SelectFirstEntries();
}

void ChipBench::imageChanged() {
  setStatus("Sorting data...");
  setStatus("Ready");
}

bool ChipBench::save(const std::string& path) {
  if (m_document.Save(m_files, path, chip())) return true;
  show(MsgKind::Error, MsgButtons::Ok, "A problem occurred while trying to save the HEX file");
  return false;
}

ImageChecksum ChipBench::checksum() const {
  if (m_index < 0) return ImageChecksum{};
  return ChecksumOf(m_rules, image(), chip());
}

void ChipBench::applyFuseEdits() {
  image().IdDigits = PadIdFront(image().IdDigits, image().IdMaxLength);
  m_fuses.Encode(chip(), image());
}

JobPolicies ChipBench::policies() const {
  return JobPolicies{settings.calInsertStyle, settings.ignoreBlankCheck, keepEeprom, settings.verifyAfterProgram};
}

void ChipBench::setPolicies(const JobPolicies& p) {
  settings.calInsertStyle = p.calInsertStyle;
  settings.ignoreBlankCheck = p.ignoreBlankCheck;
  keepEeprom = p.keepEeprom;
  settings.verifyAfterProgram = p.verifyAfterProgram;
}

}  // namespace burnwell
