#include "production/job_control.h"

#include <stdlib.h>

#include <filesystem>

#include "base/file_io.h"
#include "fuses/fuse_model.h"
#include "image/hex_reader.h"
#include "image/image_checksum.h"
#include "protocol/board_models.h"

namespace burnwell {

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* CalStyleName(int style) { return style == 0 ? "prompt" : style == 2 ? "file" : "insert"; }
int CalStyleIndex(const std::string& name) { return name == "prompt" ? 0 : name == "file" ? 2 : 1; }

// A name for a job's file in its folder: its own name, made safe and unique.
std::string FileNameInFolder(const JobHexFile& f, size_t index) {
  std::string name = BaseName(f.name);
  if (name.empty() || name == "." || name == "..") name = "file.hex";
  return std::to_string(index + 1) + "-" + name;
}

}  // namespace

std::optional<ProductionJob> JobFromDesk(const JobDesk& desk, const std::string& name, JobProblem& problem) {
  const std::string chipName = desk.selectedChip();
  if (chipName.empty()) {
    problem = {"chip", "no chip is selected"};
    return std::nullopt;
  }
  const MemoryImage& image = desk.image();
  if (image.FileNames.empty()) {
    problem = {"hex", "no HEX file is loaded"};
    return std::nullopt;
  }
  ProductionJob job;
  job.name = name;
  job.boardModel = ModelName(desk.boardModel());
  job.chip = chipName;
  for (const std::string& path : image.FileNames) {
    JobHexFile f;
    f.name = BaseName(path);
    if (!desk.files().ReadWhole(path, f.content)) {
      problem = {"hex", "cannot read " + path};
      return std::nullopt;
    }
    f.sha256 = Sha256Hex(f.content);
    job.hex.push_back(std::move(f));
  }
  const FuseSlots& edits = desk.fuseEdits();
  for (size_t n = 1; n < edits.slot.size(); ++n) {
    const FuseSlot& slot = edits.slot[n];
    if (!slot.visible || slot.caption.empty() || slot.selected < 0 ||
        slot.selected >= static_cast<int>(slot.entries.size()))
      continue;
    job.fuses.emplace_back(slot.caption, OptionName(slot.entries[static_cast<size_t>(slot.selected)]));
  }
  if (edits.idVisible) job.id = image.IdDigits;
  const JobPolicies p = desk.policies();
  job.calibrationStyle = CalStyleName(p.calInsertStyle);
  job.blankCheck = p.ignoreBlankCheck ? "ignore" : "ask";
  job.keepEeprom = p.keepEeprom;
  job.verify = p.verifyAfterProgram ? "programmed" : "none";
  const ImageChecksum sum = desk.checksum();
  if (sum.ok()) job.expectedChecksum = ChecksumHex(sum);
  return job;
}

std::optional<JobProblem> CheckJobBoardModel(const ProductionJob& job, int boardModel) {
  const int model = BoardModelFromName(job.boardModel);
  if (model < 0) return JobProblem{"board_model", "unknown board model " + job.boardModel};
  if (model != boardModel)
    return JobProblem{"board_model", "the job is for the " + job.boardModel + ", this station's board is the " +
                                         ModelName(boardModel)};
  return std::nullopt;
}

std::optional<JobProblem> ApplyFuseChoices(JobDesk& desk, const std::vector<std::pair<std::string, std::string>>& choices,
                                           const std::optional<std::string>& id) {
  desk.decodeFuses();
  for (const auto& [list, option] : choices) {
    const std::string error = ApplyOptionChoice(desk.fuseEdits(), list + "=" + option);
    if (!error.empty()) return JobProblem{"fuses." + list, error};
  }
  if (id) {
    if (!desk.fuseEdits().idVisible) return JobProblem{"id", "the chip " + desk.chip().ChipName + " has no ID digits"};
    MemoryImage& image = desk.image();
    const std::string error = IdDigitsFromText(*id, image.IdMaxLength, image.IdDigits);
    if (!error.empty()) return JobProblem{"id", error};
  }
  desk.applyFuseEdits();
  return std::nullopt;
}

std::optional<JobProblem> LoadJobIntoDesk(JobDesk& desk, const ProductionJob& job, const std::string& folder) {
  std::string upper = job.chip;
  for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  if (!desk.selectChip(upper)) return JobProblem{"chip", "unknown chip " + job.chip + " (not in the chip list)"};
  if (folder.empty()) return JobProblem{"hex", "no folder to put the job's files in"};

  std::vector<std::string> paths;
  for (size_t i = 0; i < job.hex.size(); ++i) {
    const std::string at = "hex[" + std::to_string(i) + "]";
    HexReader reader(desk.chip());
    std::vector<std::string> lines = SplitLines(job.hex[i].content);
    if (!reader.Read(lines)) return JobProblem{at + ".content", "does not read as HEX for " + job.chip + ": " + reader.ErrorMessage()};
    const std::string path = folder + FileNameInFolder(job.hex[i], i);
    std::string error;
    if (!desk.files().WriteAtomically(path, job.hex[i].content, &error)) return JobProblem{at, "cannot be written: " + error};
    paths.push_back(path);
  }
  if (!desk.loadFileSet(paths)) return JobProblem{"hex", "the files did not load"};
  if (auto problem = ApplyFuseChoices(desk, job.fuses, job.id)) return problem;
  desk.setPolicies(JobPolicies{CalStyleIndex(job.calibrationStyle), job.blankCheck == "ignore", job.keepEeprom,
                               job.verify != "none"});
  const ImageChecksum sum = desk.checksum();
  if (job.expectedChecksum) {
    if (!sum.ok())
      return JobProblem{"expected_checksum", "the job records " + *job.expectedChecksum + ", but " +
                                                 ChecksumText(sum, desk.chip().ChipName)};
    if (ChecksumHex(sum) != *job.expectedChecksum)
      return JobProblem{"expected_checksum",
                        "the job records " + *job.expectedChecksum + ", its content gives " + ChecksumHex(sum)};
  }
  return std::nullopt;
}

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "burnwell-job-XXXXXX").string();
  if (ec) pattern = "/tmp/burnwell-job-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  if (m_path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

}  // namespace burnwell
