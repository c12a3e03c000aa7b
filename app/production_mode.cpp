// Controller: production mode (a production job fixes the chip, the files,
// the fuse options and the policies, and the window locks what the job
// fixes) and keep-EEPROM (Program reads the chip's EEPROM first and
// programs the image with it in place of the file's).
#include "app/controller.h"

#include "base/file_io.h"

namespace burnwell {

namespace {

constexpr const char* kJobFilter = "Production Jobs|*.bwjob|All Files|*.*";

std::string JobNameOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// ---- Production jobs ------------------------------------------------------------

bool Controller::OpenJobFile(const std::string& path) {
  std::string text;
  if (!Files.ReadWhole(path, text)) {
    Error(path + ": cannot be read");
    return false;
  }
  const JobReadResult read = ReadProductionJob(text);
  if (!read.job) {
    Error(read.message(path));
    return false;
  }
  if (auto problem = CheckJobBoardModel(*read.job, App.BoardModel)) {
    Error(path + ": " + problem->text());
    return false;
  }
  auto folder = std::make_shared<ScratchFolder>();
  Job.reset();
  if (auto problem = LoadJobIntoController(*this, *read.job, folder->path())) {
    ResetCodeMemory(false, true);
    SetCaption();
    Error(path + ": " + problem->text());
    return false;
  }
  Job = OpenJob{*read.job, path, JobContentSha256(*read.job), folder};
  View[Ctl::KeepEeprom1].checked = App.KeepEeprom;
  View[Ctl::IgnoreBlankCheck1].checked = App.IgnoreBlankCheck;
  SetCaption();
  Changed(kAreaCommands | kAreaChips | kAreaCodeView | kAreaDialogs);
  return true;
}

void Controller::OpenProductionJob1Click() {
  if (OperationRunning()) return;
  if (Job && !CloseProductionJob(true)) return;
  if (!files().FileSaveQuery(true)) return;
  FileDialogRequest request;
  request.title = "Open Production Job";
  request.filter = kJobFilter;
  request.directory = App.WorkDir.empty() ? Locations.dialogDir : App.WorkDir;
  request.pathMustExist = true;
  std::string path;
  if (!Op.OpenFileDialog(request, path) || path.empty()) return;
  OpenJobFile(path);
}

bool Controller::CloseProductionJob(bool ask) {
  if (!Job) return true;
  if (ask && Message(MsgKind::Confirmation, MsgButtons::YesNo,
                     "Close the production job \"" + Job->job.name +
                         "\"?\r\rThe window leaves production mode: the chip, the files and the fuses can be "
                         "changed again.") != MsgAnswer::Yes)
    return false;
  Job.reset();
  ResetCodeMemory(false, true);
  for (Ctl c : {Ctl::ChipSelect, Ctl::LoadButt, Ctl::MergeButt, Ctl::Load1, Ctl::Merge1, Ctl::Clear1,
                Ctl::RecentFile1, Ctl::RecentFile2, Ctl::RecentFile3, Ctl::RecentFile4, Ctl::EditHEXCode1, Ctl::Edit1,
                Ctl::FuseButt, Ctl::FuseValue1, Ctl::DevList1, Ctl::KeepEeprom1, Ctl::IgnoreBlankCheck1,
                Ctl::CalMessagePrompt1, Ctl::CalInsertOriginal1, Ctl::CalUseFile1, Ctl::Model0, Ctl::Model1,
                Ctl::Model2, Ctl::Model3, Ctl::Model4, Ctl::Model5, Ctl::SaveProductionJob1})
    View[c].enabled = true;
  SetCaption();
  Changed(kAreaCommands | kAreaChips | kAreaCodeView);
  return true;
}

bool Controller::SaveProductionJob(const std::string& path) {
  JobProblem problem;
  auto job = JobFromController(*this, JobNameOf(path), problem);
  if (!job) {
    Error("The production job cannot be made: " + problem.text());
    return false;
  }
  std::string error;
  if (!Files.WriteAtomically(path, WriteProductionJob(*job), &error)) {
    Error(path + ": cannot be written: " + error);
    return false;
  }
  return true;
}

void Controller::SaveProductionJob1Click() {
  if (OperationRunning() || !chipList().IsChipSelected()) return;
  if (Image.DataChanged && Message(MsgKind::Confirmation, MsgButtons::YesNo,
                                   "The image has changes that are not in its HEX files.\r\rA production job holds "
                                   "the files and the fuse options only. Save the job anyway?") != MsgAnswer::Yes)
    return;
  FileDialogRequest request;
  request.title = "Save as Production Job";
  request.filter = kJobFilter;
  request.directory = App.WorkDir.empty() ? Locations.dialogDir : App.WorkDir;
  request.defaultExt = "bwjob";
  request.overwritePrompt = true;
  std::string path;
  if (!Op.SaveFileDialog(request, path) || path.empty()) return;
  SaveProductionJob(path);
}

void Controller::LockProductionControls() {
  // What the job fixes: the chip, the files, the code, the fuses, the chip
  // list and the job's policies.
  for (Ctl c : {Ctl::ChipSelect, Ctl::LoadButt, Ctl::MergeButt, Ctl::Load1, Ctl::Merge1, Ctl::Clear1,
                Ctl::RecentFile1, Ctl::RecentFile2, Ctl::RecentFile3, Ctl::RecentFile4, Ctl::EditHEXCode1, Ctl::Edit1,
                Ctl::FuseButt, Ctl::FuseValue1, Ctl::DevList1, Ctl::KeepEeprom1, Ctl::IgnoreBlankCheck1,
                Ctl::CalMessagePrompt1, Ctl::CalInsertOriginal1, Ctl::CalUseFile1, Ctl::Model0, Ctl::Model1,
                Ctl::Model2, Ctl::Model3, Ctl::Model4, Ctl::Model5, Ctl::SaveProductionJob1})
    View[c].enabled = false;
  View[Ctl::CloseProductionJob1].enabled = true;
}

// ---- Keep EEPROM ------------------------------------------------------------------

void Controller::KeepEeprom1Click() {
  App.KeepEeprom = !App.KeepEeprom;
  View[Ctl::KeepEeprom1].checked = App.KeepEeprom;
  Changed(kAreaCommands);
}

void Controller::StartKeepEepromRead() {
  m_keepEeprom = KeepEepromRun{Image, MemoryImage{}};
  ResetImageData(m_keepEeprom->read, Chip, false, true);
  SetStatus("Reading the chip's EEPROM to keep it...");
  const bool started = StartOperation(Operation::Read, [this](Engine& e) {
    return e.beginRead(Chip, ChipSelectText(), m_keepEeprom->read);
  });
  if (!started) m_keepEeprom.reset();
}

void Controller::KeepEepromReadEnded(const Outcome& read) {
  if (!read.ok()) {
    // Fail-safe: without the chip's EEPROM nothing is written to the chip.
    m_keepEeprom.reset();
    Outcome outcome = read;
    outcome.operation = Operation::Program;
    const std::string text = "Keep EEPROM: the chip's EEPROM could not be read, so nothing was programmed.";
    outcome.messages.push_back(text);
    outcome.conclusion = text;
    LastOutcome = outcome;
    if (TrafficEnded) TrafficEnded();
    SetStatus("Ready");
    Error(text);
    return;
  }
  m_keepEepromNext->start(0);
}

void Controller::ProgramKeptImage() {
  if (!m_keepEeprom) return;
  const std::vector<uint8_t> chipEeprom = m_keepEeprom->read.EepromBytes;
  Image = WithChipEeprom(m_keepEeprom->fileImage, Chip, chipEeprom);
  m_keepEeprom.reset();
  KeptEeprom = KeptEepromText(chipEeprom);
  codeView().CreateCodeData();
  Changed(kAreaCodeView);
  SetProgressMax(Chip.ROMsize);
  StartOperation(Operation::Program, [this](Engine& e) { return e.beginProgram(Chip, ChipSelectText(), Image); });
}

}  // namespace burnwell
