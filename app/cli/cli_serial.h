#pragma once
// Serial numbers in burnwell-cli's program runs: the store and the lot are
// checked before any board is touched; then each board's chip gets its own
// number (reserved before, committed or voided after).
#include <memory>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/multi_board.h"
#include "app/serial_supply.h"
#include "store/serial_store.h"

namespace burnwell::cli {

class SerialRunGlue {
 public:
  // Opens --serials, finds --lot (importing a .num file given directly),
  // resolves reservations left by runs that are gone, and checks that the
  // lot has a free number and fits the image. Nothing with `rc` set
  // (kExitUsage, said on standard error) when the run must not start.
  static std::unique_ptr<SerialRunGlue> Open(const Options& o, MultiOperation op, Controller& c, size_t boards,
                                             int& rc);

  // The hooks of the run.
  void attach(MultiBoardRun::Hooks& hooks);
  // A board has finished (its chip's number is settled).
  void finished(const MultiBoardRun& run, size_t board);
  // The lines printed after the boards' summary; the exit code raised when the store failed.
  int report(int worst);

 private:
  SerialRunGlue() = default;
  void markNumFile(SerialStore& store);

  StoreAddress m_address;  // the store itself (a .num file's is the one beside it)
  std::unique_ptr<SerialStore> m_store;
  std::unique_ptr<SerialSupply> m_supply;
  LotInfo m_lot;
  int m_fuseCount = 0;
  std::string m_numPath;  // the .num file given directly, marked after each commit
  std::vector<std::string> m_numLines;
  SqtpFile m_numFile;
  std::string m_numError;
};

}  // namespace burnwell::cli
