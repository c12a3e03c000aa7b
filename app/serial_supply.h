#pragma once
// Serial numbers for a program run: before each chip a number is reserved in
// the store and laid over the chip's image; when the chip has verified the
// number is committed with the chip's record, otherwise made void or freed by
// the failure policy. After the first failure of the store no further number
// is reserved, so no chip is programmed with a number the store does not hold
// for it.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "protocol/outcome.h"
#include "store/serial_store.h"

namespace burnwell {

// What every record of the run shares.
struct SerialRunInfo {
  std::string job, jobHash;
  std::string baseSha256;  // the image without numbers
  std::string host;
};

class SerialSupply {
 public:
  SerialSupply(SerialStore& store, LotInfo lot, FailPolicy policy, const ChipDefinition& chip, SerialRunInfo info);

  // Reserves a number for the board's next chip and lays it over `image`;
  // false with the reason when the store failed or the lot is used up.
  bool take(size_t board, MemoryImage& image, std::string& why);
  // The chip of `board` has ended: commit its number when it verified, else
  // void or free it. `boardName` names the board in the record.
  void settle(size_t board, const Outcome& outcome, const std::string& boardName, const MemoryImage& image,
              int fuseCount);

  // The store failed: no more numbers are handed out.
  bool stopped() const { return m_stopped; }
  const std::string& storeError() const { return m_storeError; }
  // Called after each number is committed or voided (marks a .num file).
  std::function<void()> afterSettle;
  // The number each board got last (for the summary), by board.
  const std::map<size_t, uint64_t>& numbers() const { return m_numbers; }
  int committed() const { return m_committed; }
  int failed() const { return m_failed; }

 private:
  struct Held {
    SerialRow row;
    long long startedMs = 0;
  };
  SerialStore& m_store;
  LotInfo m_lot;
  FailPolicy m_policy;
  ChipDefinition m_chip;
  SerialRunInfo m_info;
  std::map<size_t, Held> m_held;
  std::map<size_t, uint64_t> m_numbers;
  bool m_stopped = false;
  std::string m_storeError;
  int m_committed = 0;
  int m_failed = 0;
};

// A 16-bit sum of the program words up to the image's extent, as four hex digits.
std::string ImageChecksum(const MemoryImage& image);

// The lines of the .num file with every line whose number is used or void
// marked ';' (records in file order are the lot's rows in index order).
std::vector<std::string> MarkNumFile(const std::vector<std::string>& lines, const SqtpFile& file,
                                     const std::vector<SerialRow>& rows);

}  // namespace burnwell
