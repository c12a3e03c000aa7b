#pragma once
// Serial numbers for a program run. The store works on a thread of its own,
// so that no board waits for the database while another board's chip is
// being programmed: it keeps a few numbers reserved ahead (one per board),
// and commits, voids or frees the numbers of finished chips in the
// background. A chip is programmed only with a number the store has
// reserved for this run; after the store's first failure no further number
// is handed out. Numbers reserved ahead and never used are freed again at
// the end (a run that dies leaves them reserved, and the next run voids them).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/gang_run.h"
#include "chips/chip_definition.h"
#include "image/image_checksum.h"
#include "image/memory_image.h"
#include "protocol/outcome.h"
#include "store/serial_store.h"

namespace burnwell {

// What every record of the run shares.
struct SerialRunInfo {
  std::string job, jobHash;
  std::string baseSha256;  // the image without numbers
  std::string host;
  // The chip's checksum rule: each record carries the checksum of the image
  // its chip got, number included, as the production log and the window show
  // it (none: the chip has no checksum table, and the record says none).
  std::optional<ChipChecksumRule> checksumRule;
};

class SerialSupply {
 public:
  // Opens the supply's own connection to the store, on the supply's thread.
  using StoreOpener = std::function<std::unique_ptr<SerialStore>(StoreError& e)>;

  // `ahead`: how many numbers to keep reserved before they are asked for;
  // `patience`: how long a board waits for a number before the store counts
  // as not answering.
  SerialSupply(StoreOpener open, LotInfo lot, FailPolicy policy, const ChipDefinition& chip, SerialRunInfo info,
               size_t ahead, std::chrono::milliseconds patience = std::chrono::seconds(15));
  // Settles what is pending, frees the numbers reserved ahead, and ends the thread.
  ~SerialSupply();
  SerialSupply(const SerialSupply&) = delete;
  SerialSupply& operator=(const SerialSupply&) = delete;

  // A number for the board's next chip, laid over `image`: Ready; Wait while
  // the store is still reserving one; Refused (with the reason) when the
  // store failed or the lot is used up.
  ChipImageReady take(size_t board, MemoryImage& image, std::string& why);
  // The chip of `board` has ended: its number is committed when the chip
  // verified, else made void or free by the policy (in the background); a
  // chip the engine wrote nothing to (Outcome::written) frees its number
  // whatever the policy. Returns the chip's number (none: it had none).
  std::optional<uint64_t> settle(size_t board, const Outcome& outcome, const std::string& boardName,
                                 const MemoryImage& image, int fuseCount);
  // Waits until every settle so far is done (the end of a run).
  void drain();
  // Frees the numbers reserved ahead and ends the thread (the destructor
  // does it too); status() stays readable, with the final counts.
  void close();

  // The store failed: no more numbers are handed out.
  bool stopped() const;

  // What a front shows without asking the store itself: the lot's counts as
  // the supply's thread last read them (after each settle, once watched),
  // and since when a store call has been waiting for an answer.
  struct Status {
    std::optional<LotCounts> counts;
    std::optional<std::chrono::steady_clock::time_point> busySince;
    bool stopped = false;
    std::string error;
  };
  void watchCounts();
  Status status() const;
  std::string storeError() const;
  // Called on the supply's thread after each number is committed or voided.
  std::function<void(SerialStore& store)> afterSettle;
  // The numbers each board got, in order, by board.
  std::map<size_t, std::vector<uint64_t>> numbers() const;
  int committed() const;
  int failed() const;

 private:
  void run();
  void fail(const StoreError& e);

  StoreOpener m_open;
  LotInfo m_lot;
  FailPolicy m_policy;
  ChipDefinition m_chip;
  SerialRunInfo m_info;
  size_t m_ahead;
  std::chrono::milliseconds m_patience;
  std::optional<std::chrono::steady_clock::time_point> m_waitingSince;  // a board waits for a number

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;     // the thread has work
  std::condition_variable m_settled;  // a settle is done
  std::deque<SerialRow> m_pool;       // reserved ahead
  struct Ended {
    ChipRecord record;
    bool verified = false;     // commits the number
    bool neverWritten = false; // stopped before anything was written: the number is free again
  };
  std::deque<Ended> m_toSettle;  // finished chips
  bool m_watch = false;          // keep m_counts up to date
  bool m_countsStale = true;
  std::optional<LotCounts> m_counts;
  std::optional<std::chrono::steady_clock::time_point> m_busySince;
  size_t m_settling = 0;
  std::map<size_t, SerialRow> m_held;  // by board
  std::map<size_t, std::vector<uint64_t>> m_numbers;
  bool m_exhausted = false;
  bool m_stopped = false;
  bool m_quit = false;
  std::string m_error;
  int m_committed = 0;
  int m_failed = 0;
  std::thread m_thread;
};

// The lines of the .num file with every line whose number is used or void
// marked ';' (records in file order are the lot's rows in index order).
std::vector<std::string> MarkNumFile(const std::vector<std::string>& lines, const SqtpFile& file,
                                     const std::vector<SerialRow>& rows);

}  // namespace burnwell
