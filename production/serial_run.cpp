#include "production/serial_run.h"

#include <unistd.h>

#include <filesystem>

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
  for (size_t i = 0; i < file.records.size(); ++i) {
    const SqtpRecord& r = file.records[i];
    rows.push_back({static_cast<int64_t>(i), DecodeSerial(r.units, file.place.area), r.units,
                    r.used ? SerialState::Used : SerialState::Free});
  }
  return store.createLot(lot, rows, e);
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
  const auto lot = run->m_store->lot(lotName, e);
  if (!lot) return error = e.message, nullptr;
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
}

void SerialRun::chipEnded(size_t board, const Outcome& outcome, const std::string& boardName,
                          const MemoryImage& image) {
  if (m_supply) m_supply->settle(board, outcome, boardName, image, m_fuseCount);
}

void SerialRun::finish() {
  if (!m_supply) return;
  m_supply->drain();
  m_numbers = m_supply->numbers();
  if (m_supply->stopped()) m_storeError = m_supply->storeError();
  m_supply.reset();
}

std::optional<LotCounts> SerialRun::counts(std::string& error) {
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
