#pragma once
// The serial store: every number of a lot is free, reserved, used or void,
// and moves only forward: reserved before a chip is programmed, used
// (committed) after the chip verified, void or free again (the failure
// policy) when it did not. A reservation left by a run that died is found by
// the next run and resolved. The store also keeps a record per chip.
//
// This header and serial_rows.cpp are plain C++ (the rows a store hands back
// are checked here); the SQL stores behind it live in sql_store.cpp (Qt SQL).
//
// A number's states: free (never handed out, or given back unwritten),
// reserved (handed to a run that is programming a chip with it), used (a
// chip holds it and verified), void (it may be in a chip that failed or in a
// chip of a run that died: never handed out again).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/sqtp.h"

namespace burnwell {

enum class SerialState { Free, Reserved, Used, Void };
const char* SerialStateName(SerialState s);  // "free", "reserved", "used", "void"
std::optional<SerialState> SerialStateFromName(const std::string& name);

// What happens to the number of a chip that failed.
enum class FailPolicy { Void, Reuse };

// The layout of the store's tables this program reads and writes; a store
// of an older layout is upgraded when it is opened (by a role that may).
inline constexpr int kSerialSchemaVersion = 2;

struct LotInfo {
  std::string name;
  std::string chip;   // the chip the lot's place was read for; kAnyChip14/16 until a run binds it
  SerialPlace place;
  std::string source; // the .num file it came from, or empty
};

struct SerialRow {
  int64_t index = 0;   // position in the lot, from 0
  uint64_t number = 0; // the number the units hold
  SerialUnits units;
  SerialState state = SerialState::Free;
};

struct LotCounts {
  int64_t free = 0, reserved = 0, used = 0, voided = 0;
  std::optional<uint64_t> next;  // the number the next reservation gets
  int64_t total() const { return free + reserved + used + voided; }
  int64_t& of(SerialState state) {
    switch (state) {
      case SerialState::Reserved: return reserved;
      case SerialState::Used: return used;
      case SerialState::Void: return voided;
      case SerialState::Free: break;
    }
    return free;
  }
};

// One chip's record.
struct ChipRecord {
  int64_t id = 0;  // the store's key: records of a number are in the order of their keys
  std::string lot;
  int64_t index = -1;
  uint64_t number = 0;
  std::string job, jobHash;
  std::string imageSha256;  // the image programmed (with the number)
  std::string baseSha256;   // the image without the number (kept in the store's images)
  std::string checksum;        // the chip's checksum as `checksum` shows it ("" when it has none)
  std::string checksumSource;  // where the number comes from ("DS39589 TABLE 5-1", "general rule"), or why there is none
  int chipId = -1, revision = -1;
  std::string calibrationBefore, calibrationAfter;
  std::string board, host, time;
  int64_t durationMs = 0;
  std::string outcome;
};

enum class StoreFailure { None, Unreachable, UnknownLot, Exhausted, LotExists, Duplicate, BadRow, Schema, Failed };

struct StoreError {
  StoreFailure kind = StoreFailure::None;
  std::string message;
  int64_t index = -1;  // Duplicate: the index of the new lot's row whose number another lot holds
};

// A reservation left behind by a run that ended without resolving it.
struct StaleReservation {
  SerialRow row;
  std::string holder;  // host and process of the run that reserved it
};

class SerialStore {
 public:
  virtual ~SerialStore() = default;
  // Where the store is, for messages.
  virtual std::string address() const = 0;
  // Loads a new lot; refuses a lot name already there, a number twice in
  // the lot, and a number another lot of the store holds (Duplicate, with
  // the row's index).
  [[nodiscard]] virtual bool createLot(const LotInfo& lot, const std::vector<SerialRow>& rows, StoreError& e) = 0;
  [[nodiscard]] virtual std::optional<LotInfo> lot(const std::string& name, StoreError& e) = 0;
  [[nodiscard]] virtual std::vector<std::string> lotNames(StoreError& e) = 0;
  [[nodiscard]] virtual std::optional<LotCounts> counts(const std::string& lot, StoreError& e) = 0;
  // The lowest free number, now reserved for this run; Exhausted when none is free.
  [[nodiscard]] virtual std::optional<SerialRow> reserve(const std::string& lot, StoreError& e) = 0;
  // The chip verified: the number is used; the record is kept.
  [[nodiscard]] virtual bool commit(const ChipRecord& record, StoreError& e) = 0;
  // The chip failed: the number is void, or free again with Reuse; the record is kept.
  [[nodiscard]] virtual bool fail(const ChipRecord& record, FailPolicy policy, StoreError& e) = 0;
  // Frees a number this run reserved and never put in a chip (no record).
  [[nodiscard]] virtual bool release(const std::string& lot, int64_t index, StoreError& e) = 0;
  // Reservations of runs that are gone (their process or database session ended).
  [[nodiscard]] virtual std::optional<std::vector<StaleReservation>> stale(const std::string& lot, StoreError& e) = 0;
  // Resolves a stale reservation: its number is made void.
  [[nodiscard]] virtual bool resolveStale(const std::string& lot, int64_t index, StoreError& e) = 0;
  // The row whose units are these, if any.
  [[nodiscard]] virtual std::optional<SerialRow> findUnits(const std::string& lot, const SerialUnits& units,
                                                           StoreError& e) = 0;
  // The latest record of a chip (not of a voided reservation) of the number at `index` of the lot.
  [[nodiscard]] virtual std::optional<ChipRecord> record(const std::string& lot, int64_t index, StoreError& e) = 0;
  // Every record of the number at `index`, oldest first (nothing when the store failed).
  [[nodiscard]] virtual std::optional<std::vector<ChipRecord>> records(const std::string& lot, int64_t index,
                                                                       StoreError& e) {
    auto r = record(lot, index, e);
    if (!r) return e.kind == StoreFailure::None ? std::optional<std::vector<ChipRecord>>(std::vector<ChipRecord>{})
                                                : std::nullopt;
    return std::vector<ChipRecord>{*r};
  }
  // A lot loaded without a chip (IsAnyChip) takes the chip of its first run:
  // sets it when the lot has none; the lot as it is afterwards (another run
  // may have bound it first).
  [[nodiscard]] virtual std::optional<LotInfo> bindChip(const std::string& lot, const std::string& chip,
                                                        StoreError& e) {
    (void)chip;
    return this->lot(lot, e);
  }
  // Gives a role (a group of stations' roles) the rights a station needs
  // and no more; PostgreSQL only.
  [[nodiscard]] virtual bool grantStation(const std::string& role, StoreError& e) {
    (void)role;
    e = {StoreFailure::Failed, "only a PostgreSQL store has roles to grant rights to"};
    return false;
  }
  // Keeps an image's HEX lines under its SHA-256 (once).
  [[nodiscard]] virtual bool keepImage(const std::string& sha256, const std::string& hexText, StoreError& e) = 0;
  [[nodiscard]] virtual std::optional<std::string> image(const std::string& sha256, StoreError& e) = 0;
  // Every row of the lot in order (for marking a .num file).
  [[nodiscard]] virtual std::optional<std::vector<SerialRow>> rows(const std::string& lot, StoreError& e) = 0;
};

// ---- Rows as the database hands them back: outside input, checked ---------------

// The text a store keeps for units: 4 hex digits a unit, separated by spaces.
std::string UnitsText(const SerialUnits& units);
bool ParseUnitsText(const std::string& text, SerialUnits& units);

// One row as text fields; checked against the lot's place.
struct RawSerialRow {
  std::string index, number, units, state;
};
// False with `error` naming the field when the row is not sound: index and
// number decimal, units matching the place's count and range and holding the
// number, a known state.
bool CheckSerialRow(const RawSerialRow& raw, const SerialPlace& place, SerialRow& row, std::string& error);

struct RawLotInfo {
  std::string name, chip, area, address, units, source;
};
bool CheckLotInfo(const RawLotInfo& raw, LotInfo& lot, std::string& error);

// One record as text fields, as the database hands it back.
struct RawRecordRow {
  std::string id, index, number, job, jobHash, imageSha256, baseSha256, checksum, checksumSource, chipId, revision,
      calibrationBefore, calibrationAfter, board, host, time, durationMs, outcome;
};
// False with `error` when the record is not sound: key, index and number
// decimal, checksum empty or 4 hex digits, hashes empty or 64 hex digits, a
// known outcome; chip id, revision and duration decimal or empty.
bool CheckRecordRow(const RawRecordRow& raw, ChipRecord& record, std::string& error);

// A decimal number of at most 20 digits that fits uint64_t / int64_t.
bool ParseUnsigned(const std::string& text, uint64_t& value);
bool ParseSigned(const std::string& text, int64_t& value);

// A store address of --serials: "sqlite:PATH" or "postgresql://USER@HOST[:PORT]/DB".
struct StoreAddress {
  enum class Kind { Sqlite, Postgres, NumFile } kind = Kind::Sqlite;
  std::string path;  // Sqlite and NumFile
  std::string user, host, database;
  int port = 5432;
};
bool ParseStoreAddress(const std::string& text, StoreAddress& address, std::string& error);
// The address as messages name it: "sqlite:PATH", "postgresql://USER@HOST:PORT/DB", or the .num file.
std::string StoreAddressText(const StoreAddress& address);

// Opens the store (Qt SQL); nothing with Unreachable when it cannot be
// reached. `holder` names this run's host (the process is this one).
std::unique_ptr<SerialStore> OpenSerialStore(const StoreAddress& address, StoreError& e);

}  // namespace burnwell
