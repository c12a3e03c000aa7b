#pragma once
// Production jobs on a desk (the window's presenter, burnwell-cli's chip bench): a job made from the window's state, and
// a job put into the window (its chip, its files, its fuse options and ID),
// checked field by field so that a bad job names what is wrong before
// anything is sent to a board. The window, burnwell-cli and the Production
// window all go through these.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "production/production_job.h"
#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "fuses/fuse_model.h"
#include "image/image_checksum.h"
#include "image/memory_image.h"

namespace burnwell {

class Controller;

// The run policies a job fixes.
struct JobPolicies {
  int calInsertStyle = 1;  // 0 prompt, 1 insert the chip's original, 2 use the file's
  bool ignoreBlankCheck = false;
  bool keepEeprom = false;
  bool verifyAfterProgram = true;
};

// What a job is made from and put into: a chip list with a selected chip,
// the image with its HEX files, the fuse editor's selections and the run
// policies. The window's presenter and burnwell-cli's chip bench
// (production/chip_bench.h) each are one.
class JobDesk {
 public:
  virtual ~JobDesk() = default;
  virtual int boardModel() const = 0;
  // The selected chip's entry in the chip list, "" when none is selected.
  virtual std::string selectedChip() const = 0;
  // Selects `name` (upper case) from the chip list; false when it has none such.
  virtual bool selectChip(const std::string& name) = 0;
  virtual const ChipDefinition& chip() const = 0;
  virtual MemoryImage& image() = 0;
  virtual const MemoryImage& image() const = 0;
  virtual FuseSlots& fuseEdits() = 0;
  virtual const FuseSlots& fuseEdits() const = 0;
  // The fuse editor's selections read from the image's fuse words.
  virtual void decodeFuses() = 0;
  // What the fuse editor's OK does: the ID padded, the selections into the fuse words.
  virtual void applyFuseEdits() = 0;
  // Loads `files` as the file set (the first loaded, the others merged); false when one fails.
  virtual bool loadFileSet(const std::vector<std::string>& files) = 0;
  virtual FileSystem& files() = 0;
  virtual FileSystem& files() const = 0;
  virtual ImageChecksum checksum() const = 0;
  virtual JobPolicies policies() const = 0;
  virtual void setPolicies(const JobPolicies& policies) = 0;
};

struct JobProblem {
  std::string field;  // "chip", "hex[1].content", "fuses.Watchdog Timer", ...
  std::string error;
  // "field: error".
  std::string text() const { return field.empty() ? error : field + ": " + error; }
};

// A job of the controller's chip, HEX files (read back through its file
// system), fuse selections, ID digits, calibration style, blank-check and
// keep-EEPROM settings, with the image's checksum as the expected one.
// The files must hold what the image shows: code edits are not in them.
std::optional<ProductionJob> JobFromDesk(const JobDesk& desk, const std::string& name, JobProblem& problem);
std::optional<ProductionJob> JobFromController(const Controller& c, const std::string& name, JobProblem& problem);

// Checks a job against the station: its board model must be `boardModel`.
std::optional<JobProblem> CheckJobBoardModel(const ProductionJob& job, int boardModel);

// Puts a job into the controller: selects its chip, writes its HEX files into
// `folder` (which must exist and stay while the job is open) and loads them,
// applies its fuse options and ID digits, and checks the checksum against
// the expected one. On a problem the controller's image is left reset.
std::optional<JobProblem> LoadJobIntoDesk(JobDesk& desk, const ProductionJob& job, const std::string& folder);
std::optional<JobProblem> LoadJobIntoController(Controller& c, const ProductionJob& job, const std::string& folder);

// Fuse choices ("List name=Option") and ID digits applied as the fuse editor's
// OK does; the first choice that does not apply is returned.
std::optional<JobProblem> ApplyFuseChoices(JobDesk& desk, const std::vector<std::pair<std::string, std::string>>& choices,
                                           const std::optional<std::string>& id);

// A fresh private folder under the system's temporary folder, removed with
// what it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return m_path; }  // '/' at the end; "" when it could not be made

 private:
  std::string m_path;
};

}  // namespace burnwell
