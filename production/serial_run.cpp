#include "production/serial_run.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>
#include <utility>

#include "production/production_log.h"
#include "base/file_io.h"
#include "base/hex_text.h"
#include "image/hex_writer.h"

namespace burnwell {

namespace {

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

}  // namespace

std::string StoreBesideNumFile(const std::string& numPath) {
  return numPath.substr(0, numPath.size() - 4) + ".serials.sqlite";
}

std::string LotNameOfNumFile(const std::string& numPath) { return std::filesystem::path(numPath).stem().string(); }

std::unique_ptr<SerialStore> OpenStoreAt(const StoreAddress& address, StoreError& e) {
  StoreAddress open = address;
  if (address.kind == StoreAddress::Kind::NumFile) {
    open.kind = StoreAddress::Kind::Sqlite;
    open.path = StoreBesideNumFile(address.path);
  }
  return OpenSerialStore(open, e);
}

bool ReadNumFile(const std::string& path, const ChipDefinition& chip, std::vector<std::string>& lines, SqtpFile& file,
                 std::string& error) {
  if (!ReadTextLines(path, lines)) {
    error = "cannot read " + path;
    return false;
  }
  SqtpError e;
  if (!ReadSqtp(lines, chip, file, e)) {
    error = path + ": " + e.message;
    return false;
  }
  return true;
}

bool ImportNumFile(SerialStore& store, const std::string& lotName, const std::string& chipName,
                   const std::string& path, const SqtpFile& file, StoreError& e) {
  LotInfo lot{lotName, chipName, file.place, path};
  std::vector<SerialRow> rows;
  std::map<uint64_t, int> lineOf;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const SqtpRecord& r = file.records[i];
    const uint64_t number = DecodeSerial(r.units, file.place.area);
    // Two lines with one number would put it in two chips.
    const auto [seen, fresh] = lineOf.emplace(number, r.line);
    if (!fresh) {
      e = {StoreFailure::Duplicate, path + ": line " + std::to_string(r.line) + " holds the number " +
                                        std::to_string(number) + ", as line " + std::to_string(seen->second) +
                                        " does", static_cast<int64_t>(i)};
      return false;
    }
    rows.push_back({static_cast<int64_t>(i), number, r.units, r.used ? SerialState::Used : SerialState::Free});
  }
  if (store.createLot(lot, rows, e)) return true;
  if (e.kind == StoreFailure::Duplicate && e.index >= 0 && static_cast<size_t>(e.index) < file.records.size())
    e.message = path + ": line " + std::to_string(file.records[static_cast<size_t>(e.index)].line) + ": " + e.message;
  return false;
}

std::unique_ptr<SerialRun> SerialRun::Open(const SerialRunRequest& request, const ChipDefinition& chip,
                                           const MemoryImage& image, size_t boards,
                                           std::vector<std::string>& notices, std::string& error) {
  std::unique_ptr<SerialRun> run(new SerialRun());
  StoreAddress address;
  if (!ParseStoreAddress(request.serials, address, error)) return nullptr;
  StoreError e;
  run->m_store = OpenStoreAt(address, e);
  if (!run->m_store) return error = e.message, nullptr;
  std::string lotName = request.lot;
  if (address.kind == StoreAddress::Kind::NumFile) {
    if (!ReadNumFile(address.path, chip, run->m_numLines, run->m_numFile, error)) return nullptr;
    if (lotName.empty()) lotName = LotNameOfNumFile(address.path);
    run->m_numPath = address.path;
    if (!run->m_store->lot(lotName, e)) {
      if (e.kind != StoreFailure::UnknownLot) return error = e.message, nullptr;
      e = {};
      if (!ImportNumFile(*run->m_store, lotName, chip.ChipName, address.path, run->m_numFile, e))
        return error = e.message, nullptr;
    }
  } else if (lotName.empty()) {
    error = "--serials " + request.serials + " needs --lot NAME";
    return nullptr;
  }
  e = {};
  auto lot = run->m_store->lot(lotName, e);
  if (!lot) return error = e.message, nullptr;
  // A lot loaded without a chip becomes the lot of its first run's chip.
  if (IsAnyChip(lot->chip)) {
    if (!PlaceReadsTheSame(lot->place, lot->chip, chip, error))
      return error = "lot " + lotName + " cannot be used for the " + chip.ChipName + ": " + error, nullptr;
    lot = run->m_store->bindChip(lotName, chip.ChipName, e);
    if (!lot) return error = e.message, nullptr;
  }
  run->m_lot = *lot;
  // The lot's numbers were laid out for its chip's address map and core.
  if (lot->chip != chip.ChipName) {
    error = "lot " + lotName + " is for the " + lot->chip + ", not the " + chip.ChipName;
    return nullptr;
  }
  if (!PlaceFitsChip(lot->place, chip, error)) return error = "lot " + lotName + ": " + error, nullptr;
  if (const auto at = SerialOverlapsImage(image, chip, lot->place)) {
    error = "lot " + lotName + ": the image holds data at " + SerialAreaName(lot->place.area) + " 0x" + HexN(*at, 4) +
            ", where the serial number goes";
    return nullptr;
  }
  // Reservations of runs that died: their chips may hold the number, so it
  // is never handed out again, whatever the failure policy.
  const auto stale = run->m_store->stale(lotName, e);
  if (!stale) return error = e.message, nullptr;
  for (const StaleReservation& r : *stale) {
    if (!run->m_store->resolveStale(lotName, r.row.index, e)) return error = e.message, nullptr;
    notices.push_back("serials: number " + std::to_string(r.row.number) + " of lot " + lotName +
                      " was left reserved by " + r.holder + "; it is now void");
  }
  const auto counts = run->m_store->counts(lotName, e);
  if (!counts) return error = e.message, nullptr;
  if (counts->free == 0) {
    error = "the lot " + lotName + " has no free number left";
    return nullptr;
  }
  SerialRunInfo info;
  info.host = HostName();
  info.job = request.job;
  info.jobHash = request.jobHash;
  if (info.job.empty() && !image.FileNames.empty())
    info.job = std::filesystem::path(image.FileNames.front()).filename().string();
  info.baseSha256 = ImageSha256(image, chip.FuseCount);
  if (request.checksumRule) info.checksumRule = *request.checksumRule;
  std::vector<std::string> hexLines;
  if (BuildHexLines(image, chip, hexLines) && !run->m_store->keepImage(info.baseSha256, JoinLinesCrLf(hexLines), e))
    return error = e.message, nullptr;
  run->m_fuseCount = chip.FuseCount;
  run->m_supply = std::make_unique<SerialSupply>(
      [address](StoreError& se) { return OpenStoreAt(address, se); }, *lot, request.policy, chip, info, boards);
  if (!run->m_numPath.empty())
    run->m_supply->afterSettle = [r = run.get()](SerialStore& store) { r->markNumFile(store); };
  return run;
}

SerialRun::~SerialRun() { m_supply.reset(); }

void SerialRun::attach(MultiBoardRun::Hooks& hooks) {
  hooks.prepareImage = [this](size_t board, MemoryImage& image, std::string& why) {
    return m_supply ? m_supply->take(board, image, why) : ChipImageReady::Refused;
  };
  // A number in the EEPROM is the chip's own even when the rest of its EEPROM is kept.
  hooks.imageEeprom.clear();
  if (m_lot.place.area == SerialArea::Eeprom)
    for (int i = 0; i < m_lot.place.units; ++i) hooks.imageEeprom.push_back(m_lot.place.address + static_cast<size_t>(i));
}

std::optional<uint64_t> SerialRun::chipEnded(size_t board, const Outcome& outcome, const std::string& boardName,
                                             const MemoryImage& image) {
  if (!m_supply) return std::nullopt;
  return m_supply->settle(board, outcome, boardName, image, m_fuseCount);
}

void SerialRun::finish() {
  if (!m_supply) return;
  m_supply->drain();
  m_supply->close();
  m_numbers = m_supply->numbers();
  if (m_supply->stopped()) m_storeError = m_supply->storeError();
  m_finalStatus = m_supply->status();
  m_supply.reset();
}

SerialSupply::Status SerialRun::supplyStatus() const {
  return m_supply ? m_supply->status() : m_finalStatus;
}

void SerialRun::watchCounts() {
  if (m_supply) m_supply->watchCounts();
}

std::optional<LotCounts> SerialRun::counts(std::string& error) {
  if (!m_store) {
    error = "the run's connection to the store is closed";
    return std::nullopt;
  }
  StoreError e;
  auto c = m_store->counts(m_lot.name, e);
  if (!c) error = e.message;
  return c;
}

std::map<size_t, std::vector<uint64_t>> SerialRun::numbers() const {
  return m_supply ? m_supply->numbers() : m_numbers;
}

std::string SerialRun::storeError() const {
  if (m_supply && m_supply->stopped()) return m_supply->storeError();
  return m_storeError;
}

std::string SerialRun::numFileError() const {
  std::lock_guard<std::mutex> lock(m_numMutex);
  return m_numError;
}

struct BackgroundSerialRun::State {
  mutable std::mutex mutex;
  Phase phase = Phase::Opening;
  std::string store;  // its address as given
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();  // of opening or finishing
  std::unique_ptr<SerialRun> run;
  std::vector<std::string> notices;
  std::string error;
  bool abandoned = false;  // the front has gone: finish as soon as open
  std::optional<LotCounts> lastCounts;
  std::string lot;  // once open
};

// On a thread of its own: settles, frees, closes.
void BackgroundSerialRun::finishInBackground(const std::shared_ptr<State>& state) {
  std::thread([state] {
    std::unique_ptr<SerialRun> run;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      run = std::move(state->run);
    }
    std::string why;
    std::optional<LotCounts> counts;
    if (run) {
      run->finish();
      why = run->storeError();
      counts = run->supplyStatus().counts;
      run.reset();
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->phase = BackgroundSerialRun::Phase::Finished;
    state->error = why;
    if (counts) state->lastCounts = counts;
  }).detach();
}

BackgroundSerialRun::BackgroundSerialRun(SerialRunRequest request, const ChipDefinition& chip,
                                         const MemoryImage& image, size_t boards)
    : m_state(std::make_shared<State>()) {
  m_state->store = request.serials;
  // The checksum rule is the caller's: the thread keeps a copy of its own.
  std::optional<ChipChecksumRule> rule;
  if (request.checksumRule) rule = *request.checksumRule;
  std::thread([state = m_state, request, chip, image, boards, rule]() mutable {
    request.checksumRule = rule ? &*rule : nullptr;
    std::vector<std::string> notices;
    std::string error;
    std::unique_ptr<SerialRun> run = SerialRun::Open(request, chip, image, boards, notices, error);
    if (run) {
      run->watchCounts();
      run->closeStore();
    }
    bool abandoned = false;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->notices = std::move(notices);
      state->error = error;
      state->run = std::move(run);
      if (state->run) state->lot = state->run->lot().name;
      state->phase = state->run ? Phase::Open : Phase::Failed;
      abandoned = state->abandoned && state->run;
      if (abandoned) state->phase = Phase::Finishing;
    }
    if (abandoned) finishInBackground(state);
  }).detach();
}

BackgroundSerialRun::~BackgroundSerialRun() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->abandoned = true;
  if (m_state->phase != Phase::Open) return;
  m_state->phase = Phase::Finishing;
  finishInBackground(m_state);
}

BackgroundSerialRun::Phase BackgroundSerialRun::phase() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->phase;
}

SerialRun* BackgroundSerialRun::run() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->phase == Phase::Open ? m_state->run.get() : nullptr;
}

std::vector<std::string> BackgroundSerialRun::takeNotices() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return std::exchange(m_state->notices, {});
}

std::string BackgroundSerialRun::error() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->error;
}

void BackgroundSerialRun::finish() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->phase != Phase::Open) return;
  m_state->phase = Phase::Finishing;
  m_state->since = std::chrono::steady_clock::now();
  if (m_state->run) m_state->lastCounts = m_state->run->supplyStatus().counts;
  finishInBackground(m_state);
}

std::optional<std::chrono::milliseconds> BackgroundSerialRun::waiting() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  std::optional<std::chrono::steady_clock::time_point> since;
  if (m_state->phase == Phase::Opening || m_state->phase == Phase::Finishing) since = m_state->since;
  else if (m_state->phase == Phase::Open && m_state->run) since = m_state->run->supplyStatus().busySince;
  if (!since) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *since);
}

std::string BackgroundSerialRun::statusLine() const {
  const auto wait = waiting();
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (wait && *wait >= kNoAnswer)
    return "Serial store " + m_state->store + ": no answer for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*wait).count()) + " s" +
           (m_state->phase == Phase::Opening ? " (opening)" : "");
  if (m_state->phase == Phase::Opening) return "Serial store " + m_state->store + ": opening...";
  if (m_state->phase == Phase::Failed) return {};
  std::optional<LotCounts> c = m_state->lastCounts;
  const std::string& lot = m_state->lot;
  if (m_state->run)
    if (auto now = m_state->run->supplyStatus().counts) c = now;
  if (!c) return lot.empty() ? std::string() : "Lot " + lot + ":   counting...";
  return "Lot " + lot + ":   next " + (c->next ? std::to_string(*c->next) : std::string("none")) + "   used " +
         std::to_string(c->used) + "   void " + std::to_string(c->voided) + "   free " + std::to_string(c->free);
}

// On the supply's thread, with its connection.
void SerialRun::markNumFile(SerialStore& store) {
  StoreError e;
  const auto rows = store.rows(m_lot.name, e);
  std::string error;
  if (!rows) error = e.message;
  else if (!WriteTextLines(m_numPath, MarkNumFile(m_numLines, m_numFile, *rows), &error) && error.empty())
    error = "cannot write " + m_numPath;
  if (error.empty()) return;
  std::lock_guard<std::mutex> lock(m_numMutex);
  if (m_numError.empty()) m_numError = error;
}

}  // namespace burnwell
