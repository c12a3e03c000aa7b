#pragma once
// Production jobs in the controller: a job made from the window's state, and
// a job put into the window (its chip, its files, its fuse options and ID),
// checked field by field so that a bad job names what is wrong before
// anything is sent to a board. The window, burnwell-cli and the Production
// window all go through these.
#include <optional>
#include <string>

#include "app/production_job.h"

namespace burnwell {

class Controller;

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
std::optional<ProductionJob> JobFromController(const Controller& c, const std::string& name, JobProblem& problem);

// Checks a job against the station: its board model must be `boardModel`.
std::optional<JobProblem> CheckJobBoardModel(const ProductionJob& job, int boardModel);

// Puts a job into the controller: selects its chip, writes its HEX files into
// `folder` (which must exist and stay while the job is open) and loads them,
// applies its fuse options and ID digits, and checks the checksum against
// the expected one. On a problem the controller's image is left reset.
std::optional<JobProblem> LoadJobIntoController(Controller& c, const ProductionJob& job, const std::string& folder);

// Fuse choices ("List name=Option") and ID digits applied as the fuse editor's
// OK does; the first choice that does not apply is returned.
std::optional<JobProblem> ApplyFuseChoices(Controller& c, const std::vector<std::pair<std::string, std::string>>& choices,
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
