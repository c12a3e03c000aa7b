#include "production/serial_supply.h"

#include <chrono>

#include "production/production_log.h"
#include "base/hex_text.h"

namespace burnwell {

namespace {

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

SerialSupply::SerialSupply(StoreOpener open, LotInfo lot, FailPolicy policy, const ChipDefinition& chip,
                           SerialRunInfo info, size_t ahead, std::chrono::milliseconds patience)
    : m_open(std::move(open)),
      m_lot(std::move(lot)),
      m_policy(policy),
      m_chip(chip),
      m_info(std::move(info)),
      m_ahead(ahead == 0 ? 1 : ahead),
      m_patience(patience) {
  m_thread = std::thread([this] { run(); });
}

SerialSupply::~SerialSupply() { close(); }

void SerialSupply::close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void SerialSupply::fail(const StoreError& e) {
  m_stopped = true;
  if (m_error.empty()) m_error = e.message;
}

// The store's thread: reserve ahead, settle finished chips; at the end free
// the numbers reserved ahead and never used.
void SerialSupply::run() {
  StoreError e;
  std::unique_ptr<SerialStore> store = m_open(e);
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!store) fail(e);
  while (true) {
    if (!m_toSettle.empty() && store) {
      Ended ended = std::move(m_toSettle.front());
      m_toSettle.pop_front();
      m_busySince = std::chrono::steady_clock::now();
      lock.unlock();
      StoreError se;
      const bool done = ended.verified;
      const FailPolicy policy = ended.neverWritten ? FailPolicy::Reuse : m_policy;
      const bool ok = done ? store->commit(ended.record, se) : store->fail(ended.record, policy, se);
      if (ok && afterSettle) afterSettle(*store);
      lock.lock();
      m_busySince.reset();
      m_countsStale = true;
      if (!ok) fail(se);
      else (done ? m_committed : m_failed)++;
      --m_settling;
      m_settled.notify_all();
      continue;
    }
    if (!m_toSettle.empty()) {  // no store: nothing can be settled
      m_settling -= m_toSettle.size();
      m_toSettle.clear();
      m_settled.notify_all();
    }
    if (!m_quit && store && !m_stopped && !m_exhausted && m_pool.size() < m_ahead) {
      m_busySince = std::chrono::steady_clock::now();
      lock.unlock();
      StoreError re;
      auto row = store->reserve(m_lot.name, re);
      lock.lock();
      m_busySince.reset();
      if (row) m_pool.push_back(*row);
      else if (re.kind == StoreFailure::Exhausted) m_exhausted = true;
      else fail(re);
      continue;
    }
    if (!m_quit && store && m_watch && m_countsStale) {
      m_countsStale = false;
      m_busySince = std::chrono::steady_clock::now();
      lock.unlock();
      StoreError ce;
      auto counts = store->counts(m_lot.name, ce);
      lock.lock();
      m_busySince.reset();
      if (counts) m_counts = counts;
      continue;
    }
    if (m_quit) break;
    m_wake.wait(lock);
  }
  // Never programmed: free again.
  std::deque<SerialRow> unused;
  unused.swap(m_pool);
  lock.unlock();
  if (!store) return;
  for (const SerialRow& row : unused) {
    StoreError se;
    if (!store->release(m_lot.name, row.index, se)) break;
  }
  lock.lock();
  const bool watch = m_watch;
  lock.unlock();
  if (!watch) return;
  StoreError ce;
  auto counts = store->counts(m_lot.name, ce);
  lock.lock();
  if (counts) m_counts = counts;
}

ChipImageReady SerialSupply::take(size_t board, MemoryImage& image, std::string& why) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_stopped) {
    why = "serial numbers stopped: " + m_error;
    return ChipImageReady::Refused;
  }
  if (m_pool.empty()) {
    if (m_exhausted) {
      why = "the lot " + m_lot.name + " has no free number left";
      return ChipImageReady::Refused;
    }
    // A store that takes this long for one number has stopped answering.
    const auto now = std::chrono::steady_clock::now();
    if (!m_waitingSince) m_waitingSince = now;
    if (now - *m_waitingSince < m_patience) return ChipImageReady::Wait;
    m_stopped = true;
    m_error = "the serial store did not answer within " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_patience).count()) + " s";
    why = "serial numbers stopped: " + m_error;
    return ChipImageReady::Refused;
  }
  m_waitingSince.reset();
  const SerialRow row = m_pool.front();
  m_pool.pop_front();
  m_held[board] = row;
  m_numbers[board].push_back(row.number);
  lock.unlock();
  m_wake.notify_all();
  OverlaySerial(image, m_chip, m_lot.place, row.units);
  return ChipImageReady::Ready;
}

std::optional<uint64_t> SerialSupply::settle(size_t board, const Outcome& outcome, const std::string& boardName,
                                             const MemoryImage& image, int fuseCount) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto it = m_held.find(board);
  if (it == m_held.end()) return std::nullopt;
  const SerialRow row = it->second;
  m_held.erase(it);
  lock.unlock();
  ChipRecord r;
  r.lot = m_lot.name;
  r.index = row.index;
  r.number = row.number;
  r.job = m_info.job;
  r.jobHash = m_info.jobHash;
  r.imageSha256 = ImageSha256(image, fuseCount);
  r.baseSha256 = m_info.baseSha256;
  const ImageChecksum sum = ComputeImageChecksum(image, m_chip, m_info.checksumRule ? &*m_info.checksumRule : nullptr);
  r.checksum = ChecksumHex(sum);
  r.checksumSource = sum.ok() ? ChecksumSourceText(sum) : ChecksumText(sum, m_chip.ChipName);
  if (outcome.chip) {
    r.chipId = outcome.chip->deviceId;
    r.revision = outcome.chip->revision;
  }
  r.calibrationBefore = CalibrationText(outcome.calibrationBefore);
  r.calibrationAfter = CalibrationText(outcome.calibrationAfter);
  r.board = boardName;
  r.host = m_info.host;
  r.time = IsoUtc(UnixSeconds());
  r.durationMs = outcome.durationMs;
  // Only a program run that verified commits its number.
  const bool verified = outcome.ok() && outcome.operation == Operation::Program;
  r.outcome = verified ? "done" : outcome.ok() ? "failed" : OutcomeKindName(outcome.kind);
  // Only a chip the engine sent no writing command to is sure not to hold
  // the number (a question before programming, a refusal, a board that never
  // answered); a read-back that ends at a question comes after the writing.
  const bool neverWritten = !outcome.written;
  lock.lock();
  m_toSettle.push_back({std::move(r), verified, neverWritten});
  ++m_settling;
  lock.unlock();
  m_wake.notify_all();
  return row.number;
}

void SerialSupply::drain() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_settled.wait(lock, [this] { return m_settling == 0; });
}

bool SerialSupply::stopped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stopped;
}

void SerialSupply::watchCounts() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watch = true;
  }
  m_wake.notify_all();
}

SerialSupply::Status SerialSupply::status() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_counts, m_busySince, m_stopped, m_error};
}

std::string SerialSupply::storeError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

std::map<size_t, std::vector<uint64_t>> SerialSupply::numbers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_numbers;
}

int SerialSupply::committed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_committed;
}

int SerialSupply::failed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failed;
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
