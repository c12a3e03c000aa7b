#include "app/job_control.h"

#include <stdlib.h>

#include <filesystem>

#include "app/controller.h"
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

std::optional<ProductionJob> JobFromController(const Controller& c, const std::string& name, JobProblem& problem) {
  if (c.view().chipIndex < 0) {
    problem = {"chip", "no chip is selected"};
    return std::nullopt;
  }
  if (c.image().FileNames.empty()) {
    problem = {"hex", "no HEX file is loaded"};
    return std::nullopt;
  }
  ProductionJob job;
  job.name = name;
  job.boardModel = ModelName(c.app().BoardModel);
  job.chip = c.chipList().ChipSelectText();
  for (const std::string& path : c.image().FileNames) {
    JobHexFile f;
    f.name = BaseName(path);
    if (!c.context().Files.ReadWhole(path, f.content)) {
      problem = {"hex", "cannot read " + path};
      return std::nullopt;
    }
    f.sha256 = Sha256Hex(f.content);
    job.hex.push_back(std::move(f));
  }
  for (size_t n = 1; n < c.fuses().selections().slot.size(); ++n) {
    const FuseSlot& slot = c.fuses().selections().slot[n];
    if (!slot.visible || slot.caption.empty() || slot.selected < 0 ||
        slot.selected >= static_cast<int>(slot.entries.size()))
      continue;
    job.fuses.emplace_back(slot.caption, OptionName(slot.entries[static_cast<size_t>(slot.selected)]));
  }
  if (c.fuses().selections().idVisible) job.id = c.image().IdDigits;
  job.calibrationStyle = CalStyleName(c.app().CalInsertStyle);
  job.blankCheck = c.app().IgnoreBlankCheck ? "ignore" : "ask";
  job.keepEeprom = c.app().KeepEeprom;
  job.verify = c.app().VerifyAfterProgram ? "programmed" : "none";
  const ImageChecksum sum = c.files().CurrentChecksum();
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

std::optional<JobProblem> ApplyFuseChoices(Controller& c, const std::vector<std::pair<std::string, std::string>>& choices,
                                           const std::optional<std::string>& id) {
  if (c.chip().is16Bit()) c.fuses().UpdateFuses16();
  else c.fuses().UpdateFuses1214();
  for (const auto& [list, option] : choices) {
    const std::string error = ApplyOptionChoice(c.fuses().selections(), list + "=" + option);
    if (!error.empty()) return JobProblem{"fuses." + list, error};
  }
  if (id) {
    if (!c.fuses().selections().idVisible) return JobProblem{"id", "the chip " + c.chip().ChipName + " has no ID digits"};
    const std::string error = IdDigitsFromText(*id, c.image().IdMaxLength, c.image().IdDigits);
    if (!error.empty()) return JobProblem{"id", error};
  }
  // What the fuse editor's OK does.
  c.fuses().FuseEditorClose();
  c.fuses().CreateFuseValueFromFuseEdits();
  return std::nullopt;
}

std::optional<JobProblem> LoadJobIntoController(Controller& c, const ProductionJob& job, const std::string& folder) {
  std::string upper = job.chip;
  for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  const int index = c.chipList().FindChipCBText(upper);
  if (index < 0) return JobProblem{"chip", "unknown chip " + job.chip + " (not in the chip list)"};
  c.view().chipIndex = index;
  c.chipList().PreSelectChip();
  if (folder.empty()) return JobProblem{"hex", "no folder to put the job's files in"};

  std::vector<std::string> paths;
  for (size_t i = 0; i < job.hex.size(); ++i) {
    const std::string at = "hex[" + std::to_string(i) + "]";
    HexReader reader(c.chip());
    std::vector<std::string> lines = SplitLines(job.hex[i].content);
    if (!reader.Read(lines)) return JobProblem{at + ".content", "does not read as HEX for " + job.chip + ": " + reader.ErrorMessage()};
    const std::string path = folder + FileNameInFolder(job.hex[i], i);
    std::string error;
    if (!c.context().Files.WriteAtomically(path, job.hex[i].content, &error)) return JobProblem{at, "cannot be written: " + error};
    paths.push_back(path);
  }
  c.image().FileNames = paths;
  if (!c.files().LoadMultipleHexFiles()) return JobProblem{"hex", "the files did not load"};
  if (auto problem = ApplyFuseChoices(c, job.fuses, job.id)) return problem;
  c.app().CalInsertStyle = CalStyleIndex(job.calibrationStyle);
  c.calibration().SetCalInsertStyle();
  c.app().IgnoreBlankCheck = job.blankCheck == "ignore";
  c.app().KeepEeprom = job.keepEeprom;
  c.app().VerifyAfterProgram = job.verify != "none";
  const ImageChecksum sum = c.files().CurrentChecksum();
  if (job.expectedChecksum) {
    if (!sum.ok())
      return JobProblem{"expected_checksum", "the job records " + *job.expectedChecksum + ", but " +
                                                 ChecksumText(sum, c.chip().ChipName)};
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
