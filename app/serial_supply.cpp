#include "app/serial_supply.h"

#include <chrono>

#include "app/production_log.h"
#include "base/hex_text.h"

namespace burnwell {

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string CalibrationText(const std::optional<CalibrationWords>& c) {
  if (!c) return {};
  std::string s;
  if (c->oscal) s += "oscal=" + HexN(static_cast<unsigned>(*c->oscal), 2);
  if (c->bandgap) s += std::string(s.empty() ? "" : " ") + "bandgap=" + std::to_string(*c->bandgap);
  return s;
}

}  // namespace

SerialSupply::SerialSupply(SerialStore& store, LotInfo lot, FailPolicy policy, const ChipDefinition& chip,
                           SerialRunInfo info)
    : m_store(store), m_lot(std::move(lot)), m_policy(policy), m_chip(chip), m_info(std::move(info)) {}

bool SerialSupply::take(size_t board, MemoryImage& image, std::string& why) {
  if (m_stopped) {
    why = "serial numbers stopped: " + m_storeError;
    return false;
  }
  StoreError e;
  const auto row = m_store.reserve(m_lot.name, e);
  if (!row) {
    m_stopped = true;
    m_storeError = e.message;
    why = e.message;
    return false;
  }
  OverlaySerial(image, m_chip, m_lot.place, row->units);
  m_held[board] = {*row, NowMs()};
  m_numbers[board] = row->number;
  return true;
}

void SerialSupply::settle(size_t board, const Outcome& outcome, const std::string& boardName,
                          const MemoryImage& image, int fuseCount) {
  const auto it = m_held.find(board);
  if (it == m_held.end()) return;
  const Held held = it->second;
  m_held.erase(it);
  ChipRecord r;
  r.lot = m_lot.name;
  r.index = held.row.index;
  r.number = held.row.number;
  r.job = m_info.job;
  r.jobHash = m_info.jobHash;
  r.imageSha256 = ImageSha256(image, fuseCount);
  r.baseSha256 = m_info.baseSha256;
  r.checksum = ImageChecksum(image);
  if (outcome.chip) {
    r.chipId = outcome.chip->deviceId;
    r.revision = outcome.chip->revision;
  }
  r.calibrationBefore = CalibrationText(outcome.calibrationBefore);
  r.calibrationAfter = CalibrationText(outcome.calibrationAfter);
  r.board = boardName;
  r.host = m_info.host;
  r.time = IsoUtc(UnixSeconds());
  r.durationMs = outcome.durationMs > 0 ? outcome.durationMs : NowMs() - held.startedMs;
  r.outcome = OutcomeKindName(outcome.kind);
  StoreError e;
  const bool ok = outcome.ok() && outcome.operation == Operation::Program;
  if (!(ok ? m_store.commit(r, e) : m_store.fail(r, m_policy, e))) {
    m_stopped = true;
    if (m_storeError.empty()) m_storeError = e.message;
    return;
  }
  (ok ? m_committed : m_failed)++;
  if (afterSettle) afterSettle();
}

std::string ImageChecksum(const MemoryImage& image) {
  unsigned sum = 0;
  const size_t n = std::min(image.RomWords.size(), static_cast<size_t>(std::max(image.RomExtent, 0)));
  for (size_t i = 0; i < n; ++i) sum += image.RomWords[i];
  return HexN(sum & 0xFFFF, 4);
}

std::vector<std::string> MarkNumFile(const std::vector<std::string>& lines, const SqtpFile& file,
                                     const std::vector<SerialRow>& rows) {
  std::vector<std::string> out = lines;
  for (const SerialRow& row : rows) {
    if (row.state != SerialState::Used && row.state != SerialState::Void) continue;
    if (row.index < 0 || static_cast<size_t>(row.index) >= file.records.size()) continue;
    const size_t line = static_cast<size_t>(file.records[static_cast<size_t>(row.index)].line - 1);
    if (line < out.size()) out[line] = MarkSqtpLineUsed(out[line]);
  }
  return out;
}

}  // namespace burnwell
