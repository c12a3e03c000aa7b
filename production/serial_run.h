#pragma once
// Serial numbers for a run of program on one or more boards, shared by
// burnwell-cli and the Production window: opens the store (a .num file given
// directly gets a store beside it, its lot loaded on first use, and its lines
// marked as numbers are used), finds the lot, voids the reservations of runs
// that died, checks that the lot has a free number and that its place is
// free in the image, then hands each board's chip its own number.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "session/gang_run.h"
#include "production/serial_supply.h"
#include "store/serial_store.h"

namespace burnwell {

struct SerialRunRequest {
  std::string serials;  // sqlite:PATH, postgresql://USER@HOST[:PORT]/DB or LOT.num
  std::string lot;      // may be empty with a .num file (its base name)
  FailPolicy policy = FailPolicy::Void;
  std::string job, jobHash;
  const ChipChecksumRule* checksumRule = nullptr;  // the chip's checksum rule, none: no table
};

class SerialRun {
 public:
  // Nothing, with `error`, when the run must not start; `notices` gets a line
  // per reservation of a dead run that was voided.
  static std::unique_ptr<SerialRun> Open(const SerialRunRequest& request, const ChipDefinition& chip,
                                         const MemoryImage& image, size_t boards, std::vector<std::string>& notices,
                                         std::string& error);
  ~SerialRun();

  // Sets the run's prepareImage hook.
  void attach(MultiBoardRun::Hooks& hooks);
  // A chip of `board` has ended (a board's run, or one chip of Auto
  // Program); returns the number it got (none: it got none).
  std::optional<uint64_t> chipEnded(size_t board, const Outcome& outcome, const std::string& boardName,
                                    const MemoryImage& image);
  // Waits for the numbers of ended chips to be settled, frees the numbers
  // reserved ahead; the counts are final afterwards.
  void finish();

  const LotInfo& lot() const { return m_lot; }
  // The supply's view of the store (no store call on the caller's thread).
  SerialSupply::Status supplyStatus() const;
  // The supply reads the lot's counts after each chip (for a front that shows them).
  void watchCounts();
  // Closes the run's own connection (on the thread that opened it: a
  // connection belongs to its thread); counts() then has none.
  void closeStore() { m_store.reset(); }
  // The lot's counts now (read on the caller's connection).
  std::optional<LotCounts> counts(std::string& error);
  // The numbers each board got, in order.
  std::map<size_t, std::vector<uint64_t>> numbers() const;
  // Why numbers stopped, or why the .num file could not be marked ("" when neither).
  std::string storeError() const;
  std::string numFileError() const;

 private:
  SerialRun() = default;
  void markNumFile(SerialStore& store);

  std::unique_ptr<SerialStore> m_store;
  std::unique_ptr<SerialSupply> m_supply;
  SerialSupply::Status m_finalStatus;  // once finished
  LotInfo m_lot;
  int m_fuseCount = 0;
  std::map<size_t, std::vector<uint64_t>> m_numbers;
  std::string m_storeError;
  std::string m_numPath;
  std::vector<std::string> m_numLines;
  SqtpFile m_numFile;
  mutable std::mutex m_numMutex;
  std::string m_numError;
};

// A SerialRun for a front whose thread must never wait for the store (the
// Production window): it is opened and finished on threads of its own, and
// the front polls it. A store that takes long to answer shows as such in
// statusLine(); the object can go at any time without waiting: what is left
// is finished in the background.
class BackgroundSerialRun {
 public:
  enum class Phase { Opening, Open, Failed, Finishing, Finished };

  BackgroundSerialRun(SerialRunRequest request, const ChipDefinition& chip, const MemoryImage& image, size_t boards);
  ~BackgroundSerialRun();
  BackgroundSerialRun(const BackgroundSerialRun&) = delete;
  BackgroundSerialRun& operator=(const BackgroundSerialRun&) = delete;

  Phase phase() const;
  // While Open: the run, to attach to a MultiBoardRun and to hand it ended chips.
  SerialRun* run();
  // The notices of opening (voided reservations of runs that died), once.
  std::vector<std::string> takeNotices();
  // Failed: why the run could not open; Finished: why numbers stopped ("" when they did not).
  std::string error() const;
  // Settles what is pending and frees the numbers reserved ahead, in the background.
  void finish();
  // "Lot L:   next 5003   used 3   void 0   free 57", or what keeps the
  // store: "Serial store sqlite:x.db: no answer for 4 s".
  std::string statusLine() const;
  // A store call has been waiting this long (nothing when none waits).
  std::optional<std::chrono::milliseconds> waiting() const;
  // A store call counts as hung after this long.
  static constexpr std::chrono::seconds kNoAnswer{2};

 private:
  struct State;
  static void finishInBackground(const std::shared_ptr<State>& state);
  std::shared_ptr<State> m_state;
};

// The store a .num file given directly uses: LOT.serials.sqlite beside LOT.num.
std::string StoreBesideNumFile(const std::string& numPath);
// The lot a .num file given directly stands for: its base name.
std::string LotNameOfNumFile(const std::string& numPath);
// Opens a store address; a .num file's is the store beside it.
std::unique_ptr<SerialStore> OpenStoreAt(const StoreAddress& address, StoreError& e);
// Reads a .num file for the chip; false with the file and line in `error`.
bool ReadNumFile(const std::string& path, const ChipDefinition& chip, std::vector<std::string>& lines, SqtpFile& file,
                 std::string& error);
// Loads the records of a .num file as a new lot (lines marked ';' as used numbers).
bool ImportNumFile(SerialStore& store, const std::string& lot, const std::string& chipName, const std::string& path,
                   const SqtpFile& file, StoreError& e);

}  // namespace burnwell
