// Production jobs in the main window and the keep-EEPROM option.
#include "presenters/production_presenter.h"

#include "base/file_io.h"
#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/files_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"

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

bool ProductionPresenter::OpenJobFile(const std::string& path) {
  std::string text;
  if (!m_ctx.Files.ReadWhole(path, text)) {
    m_window.Error(path + ": cannot be read");
    return false;
  }
  const JobReadResult read = ReadProductionJob(text);
  if (!read.job) {
    m_window.Error(read.message(path));
    return false;
  }
  if (auto problem = CheckJobBoardModel(*read.job, m_app.BoardModel)) {
    m_window.Error(path + ": " + problem->text());
    return false;
  }
  auto folder = std::make_shared<ScratchFolder>();
  m_job.reset();
  if (auto problem = LoadJobIntoDesk(m_desk, *read.job, folder->path())) {
    m_files.ResetCodeMemory(false, true);
    m_window.SetCaption();
    m_window.Error(path + ": " + problem->text());
    return false;
  }
  m_job = OpenJob{*read.job, path, JobContentSha256(*read.job), folder};
  m_view[Ctl::KeepEeprom1].checked = m_app.KeepEeprom;
  m_view[Ctl::IgnoreBlankCheck1].checked = m_app.IgnoreBlankCheck;
  m_window.SetCaption();
  m_window.Changed(kAreaCommands | kAreaChips | kAreaCodeView | kAreaDialogs);
  return true;
}

void ProductionPresenter::OpenProductionJob1Click() {
  if (m_guard.OperationRunning()) return;
  if (m_job && !CloseProductionJob(true)) return;
  if (!m_files.FileSaveQuery(true)) return;
  FileDialogRequest request;
  request.title = "Open Production Job";
  request.filter = kJobFilter;
  request.directory = m_app.WorkDir.empty() ? m_ctx.Locations.dialogDir : m_app.WorkDir;
  request.pathMustExist = true;
  std::string path;
  if (!m_ctx.Op.OpenFileDialog(request, path) || path.empty()) return;
  OpenJobFile(path);
}

bool ProductionPresenter::CloseProductionJob(bool ask) {
  if (!m_job) return true;
  if (ask && m_window.Message(MsgKind::Confirmation, MsgButtons::YesNo,
                              "Close the production job \"" + m_job->job.name +
                                  "\"?\r\rThe window leaves production mode: the chip, the files and the fuses can be "
                                  "changed again.") != MsgAnswer::Yes)
    return false;
  m_job.reset();
  m_files.ResetCodeMemory(false, true);
  for (Ctl c : {Ctl::ChipSelect, Ctl::LoadButt, Ctl::MergeButt, Ctl::Load1, Ctl::Merge1, Ctl::Clear1,
                Ctl::RecentFile1, Ctl::RecentFile2, Ctl::RecentFile3, Ctl::RecentFile4, Ctl::EditHEXCode1, Ctl::Edit1,
                Ctl::FuseButt, Ctl::FuseValue1, Ctl::DevList1, Ctl::KeepEeprom1, Ctl::IgnoreBlankCheck1,
                Ctl::CalMessagePrompt1, Ctl::CalInsertOriginal1, Ctl::CalUseFile1, Ctl::Model0, Ctl::Model1,
                Ctl::Model2, Ctl::Model3, Ctl::Model4, Ctl::Model5, Ctl::SaveProductionJob1})
    m_view[c].enabled = true;
  m_window.SetCaption();
  m_window.Changed(kAreaCommands | kAreaChips | kAreaCodeView);
  return true;
}

bool ProductionPresenter::SaveProductionJob(const std::string& path) {
  JobProblem problem;
  auto job = JobFromDesk(m_desk, JobNameOf(path), problem);
  if (!job) {
    m_window.Error("The production job cannot be made: " + problem.text());
    return false;
  }
  std::string error;
  if (!m_ctx.Files.WriteAtomically(path, WriteProductionJob(*job), &error)) {
    m_window.Error(path + ": cannot be written: " + error);
    return false;
  }
  return true;
}

void ProductionPresenter::SaveProductionJob1Click() {
  if (m_guard.OperationRunning() || !m_chipList.IsChipSelected()) return;
  if (m_image.DataChanged &&
      m_window.Message(MsgKind::Confirmation, MsgButtons::YesNo,
                       "The image has changes that are not in its HEX files.\r\rA production job holds "
                       "the files and the fuse options only. Save the job anyway?") != MsgAnswer::Yes)
    return;
  FileDialogRequest request;
  request.title = "Save as Production Job";
  request.filter = kJobFilter;
  request.directory = m_app.WorkDir.empty() ? m_ctx.Locations.dialogDir : m_app.WorkDir;
  request.defaultExt = "bwjob";
  request.overwritePrompt = true;
  std::string path;
  if (!m_ctx.Op.SaveFileDialog(request, path) || path.empty()) return;
  SaveProductionJob(path);
}

void ProductionPresenter::KeepEeprom1Click() {
  m_app.KeepEeprom = !m_app.KeepEeprom;
  m_view[Ctl::KeepEeprom1].checked = m_app.KeepEeprom;
  m_window.Changed(kAreaCommands);
}

void ProductionPresenter::LockProductionControls() {
  // What the job fixes: the chip, the files, the code, the fuses, the chip
  // list and the job's policies.
  for (Ctl c : {Ctl::ChipSelect, Ctl::LoadButt, Ctl::MergeButt, Ctl::Load1, Ctl::Merge1, Ctl::Clear1,
                Ctl::RecentFile1, Ctl::RecentFile2, Ctl::RecentFile3, Ctl::RecentFile4, Ctl::EditHEXCode1, Ctl::Edit1,
                Ctl::FuseButt, Ctl::FuseValue1, Ctl::DevList1, Ctl::KeepEeprom1, Ctl::IgnoreBlankCheck1,
                Ctl::CalMessagePrompt1, Ctl::CalInsertOriginal1, Ctl::CalUseFile1, Ctl::Model0, Ctl::Model1,
                Ctl::Model2, Ctl::Model3, Ctl::Model4, Ctl::Model5, Ctl::SaveProductionJob1})
    m_view[c].enabled = false;
  m_view[Ctl::CloseProductionJob1].enabled = true;
}

}  // namespace burnwell
