// Controller: the container, the view conventions (status line, progress,
// busy and idle), the command guards, the caption and the timers.
#include "protocol/controller.h"

#include <algorithm>

namespace burnwell {

namespace {

std::string FileNameOnly(const std::string& path) {
  const auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace

Controller::Controller(BoardLink& link, Clock& clock, Operator& op, std::string programDir)
    : Controller(link, clock, op, FileLocations::InOneFolder(std::move(programDir)), m_realFiles) {}

Controller::Controller(BoardLink& link, Clock& clock, Operator& op, FileLocations where, FileSystem& files)
    : Serial1(link), Clk(clock), Op(op), Files(files), Locations(std::move(where)) {
  App.ProgramDir = Locations.programDir;
  Serial1.setEvents(this);
  FormCreate();
}

Controller::~Controller() { Serial1.setEvents(nullptr); }

void Controller::FormCreate() {
  const std::string programDir = App.ProgramDir;
  App = AppState{};
  App.ProgramDir = programDir;
  App.WorkDir = Locations.dialogDir;
  // Until a folder is made current, relative names mean what they meant when
  // the program started; per user, the home folder stands in for it.
  App.CurrentDir = Locations.perUser ? Locations.dialogDir : std::string();
  Image = MemoryImage{};
  ApplyInitialView();
}

void Controller::ApplyInitialView() {
  View = ViewState{};
  auto& v = View;
  v[Ctl::Model1].checked = true;
  v[Ctl::Positive1].checked = true;
  v[Ctl::AutoUpdateFiles1].checked = true;
  v[Ctl::CalMessagePrompt1].checked = true;  // the form's default until start-up applies the style
  v[Ctl::DevList1].visible = false;
  // Commands that need a selected chip wait for one (SelectTheChip enables them).
  for (Ctl c : {Ctl::SaveButt, Ctl::Save1, Ctl::ReadButt, Ctl::Read1, Ctl::VerfButt, Ctl::Verify1, Ctl::FuseButt,
                Ctl::OscalButt, Ctl::Oscal1, Ctl::FlyWindow1, Ctl::DebugRead1, Ctl::DebugWrite1})
    v[c].enabled = false;
}

std::string Controller::ChipSelectText() const {
  const int i = View.chipIndex;
  if (i < 0 || i >= static_cast<int>(View.chipEntries.size())) return {};
  return View.chipEntries[static_cast<size_t>(i)];
}

void Controller::SetCaption() {
  std::string caption = App.CaptionPrefix;
  for (const auto& name : Image.FileNames) caption += " <" + FileNameOnly(name) + ">";
  if (caption.size() > 80) caption.resize(80);
  View.caption = caption;
  Changed(kAreaCaption);
}

void Controller::DisableUserButtons() {
  for (Ctl c : {Ctl::ButtonPanel, Ctl::ChipSelect, Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions, Ctl::MenuHelp})
    View[c].enabled = false;
  Changed(kAreaCommands);
}

bool Controller::CheckButtonsAllow(bool needChip) {
  if (needChip && View.chipIndex == -1) {
    Info("Please select a processor");
    return false;
  }
  if (!Serial1.Active()) {
    Error("COM port innactive, cannot execute selected function.");
    return false;
  }
  return true;
}

void Controller::Timer1Timer() {
  if (App.StartupPending) {
    StopTimer1();
    if (!ExecuteStartupProcedures()) App.QuickMode = false;
    Clk.SetTimer2(true);
    App.StartupPending = false;
    return;
  }
  WatchdogTick();
}

void Controller::Timer2Timer() {
  View.timeLabel = Clk.TimeText();
  Changed(kAreaLabels);
}

void Controller::MouseWheel(int delta) {
  if (!App.CodeScrollFocused) return;
  const int pos = std::clamp(View.codeScrollPos + (delta < 0 ? 1 : -1), 0, View.codeScrollMax);
  CodeScrollChange(pos);
}

void Controller::CodeScrollChange(int position) {
  View.codeScrollPos = std::clamp(position, 0, View.codeScrollMax);
  Changed(kAreaCodeView);
}

void Controller::CodeScrollEnter() { App.CodeScrollFocused = true; }
void Controller::CodeScrollExit() { App.CodeScrollFocused = false; }

void Controller::SetStatus(const std::string& text, bool refreshNow) {
  View.statusText = text;
  Changed(kAreaStatus);
  if (refreshNow) Op.Refresh();
}

void Controller::SetProgressMax(int max) {
  View.progressMax = max;
  View.flyProgressMax = max;
  Changed(kAreaProgress);
}

void Controller::SetProgress(int position) {
  View.progressPos = position;
  View.flyProgressPos = position;
  Changed(kAreaProgress);
}

}  // namespace burnwell
