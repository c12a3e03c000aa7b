#pragma once
// Serial numbers for a run of program on one or more boards, shared by
// burnwell-cli and the Production window: opens the store (a .num file given
// directly gets a store beside it, its lot loaded on first use, and its lines
// marked as numbers are used), finds the lot, voids the reservations of runs
// that died, checks that the lot has a free number and that its place is
// free in the image, then hands each board's chip its own number.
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
  // A chip of `board` has ended (a board's run, or one chip of Auto Program).
  void chipEnded(size_t board, const Outcome& outcome, const std::string& boardName, const MemoryImage& image);
  // Waits for the numbers of ended chips to be settled, frees the numbers
  // reserved ahead; the counts are final afterwards.
  void finish();

  const LotInfo& lot() const { return m_lot; }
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
