// Controller: the container, the view conventions (status line, progress,
// busy and idle), the command guards, the caption and the timers.
#include "presenters/controller.h"

#include <algorithm>
#include <cctype>

#include "base/hex_text.h"
#include "session/questions.h"
#include "session/verdict.h"
#include "fuses/fuse_diff.h"

namespace burnwell {

int Controller::QuickRunExitCode() const {
  return (LastOutcome ? VerdictFor(*LastOutcome) : VerdictWithoutOutcome()).exitCode;
}

namespace {

std::string FileNameOnly(const std::string& path) {
  const auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace

Controller::Controller(BoardLink& link, Clock& clock, Operator& op, std::string programDir)
    : Controller(link, clock, op, FileLocations::InOneFolder(std::move(programDir)), m_realFiles) {}

Controller::Controller(BoardLink& link, Clock& clock, Operator& op, FileLocations where, FileSystem& files)
    : m_ctx{link, clock, op, files, std::move(where)}, m_board(link, clock, *this) {
  App.ProgramDir = m_ctx.Locations.programDir;
  m_timer1 = m_ctx.Clk.createTimer([this] { Timer1Timer(); }, false);
  m_timer2 = m_ctx.Clk.createTimer([this] { Timer2Timer(); }, false);
  m_quickStart = m_ctx.Clk.createTimer([this] { m_commands.ProgButtClick(); }, true);
  m_verifyAfter = m_ctx.Clk.createTimer(
      [this] {
        m_verifyPending = false;
        m_commands.VerfButtClick();
      },
      true);
  FormCreate();
}

Controller::~Controller() = default;

void Controller::FormCreate() {
  const std::string programDir = App.ProgramDir;
  App = AppState{};
  App.ProgramDir = programDir;
  App.WorkDir = m_ctx.Locations.dialogDir;
  // Until a folder is made current, relative names mean what they meant when
  // the program started; per user, the home folder stands in for it.
  App.CurrentDir = m_ctx.Locations.perUser ? m_ctx.Locations.dialogDir : std::string();
  Image = MemoryImage{};
  ApplyInitialView();
}

void Controller::ApplyInitialView() {
  View = ViewState{};
  auto& v = View;
  v[Ctl::Model1].checked = true;
  v[Ctl::CloseProductionJob1].enabled = false;
  v[Ctl::Positive1].checked = true;
  v[Ctl::AutoUpdateFiles1].checked = true;
  v[Ctl::VerifyAfterProgram1].checked = true;
  v[Ctl::CalMessagePrompt1].checked = true;  // the form's default until start-up applies the style
  v[Ctl::DevList1].visible = false;
  // Commands that need a selected chip wait for one (SelectTheChip enables them).
  for (Ctl c : {Ctl::SaveButt, Ctl::Save1, Ctl::ReadButt, Ctl::Read1, Ctl::VerfButt, Ctl::Verify1, Ctl::FuseButt,
                Ctl::OscalButt, Ctl::Oscal1, Ctl::FlyWindow1, Ctl::DebugRead1, Ctl::DebugWrite1})
    v[c].enabled = false;
}

void Controller::SetCaption() {
  std::string caption = App.CaptionPrefix;
  if (production().job()) {
    caption += " Job <" + production().job()->job.name + ">";
  } else {
    for (const auto& name : Image.FileNames) caption += " <" + FileNameOnly(name) + ">";
  }
  if (caption.size() > 80) caption.resize(80);
  m_captionBase = caption;
  View.caption = caption;
  Changed(kAreaCaption);
}

unsigned Controller::RefreshChecksumView() {
  std::string text;
  std::string caption = m_captionBase;
  if (View.chipIndex >= 0 && !Image.empty()) {
    const ImageChecksum sum = files().CurrentChecksum();
    text = sum.ok() ? "Checksum " + ChecksumWithSource(sum, Chip.ChipName) : ChecksumText(sum, Chip.ChipName);
    if (!text.empty() && !sum.ok()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (sum.ok()) caption += "  Checksum " + ChecksumWithSource(sum, Chip.ChipName);
  }
  unsigned areas = 0;
  if (text != View.checksumText) {
    View.checksumText = text;
    areas |= kAreaStatus | kAreaFly;
  }
  if (caption != View.caption && !m_captionBase.empty()) {
    View.caption = caption;
    areas |= kAreaCaption;
  }
  return areas;
}

void Controller::Changed(unsigned areas) {
  // Loads, merges, edits and reads all redraw the code view or the caption.
  if (areas & (kAreaCodeView | kAreaCaption | kAreaChips | kAreaDialogs)) areas |= RefreshChecksumView();
  if (production().job() && (areas & kAreaCommands)) production().LockProductionControls();
  m_ctx.Op.ViewChanged(areas);
}

void Controller::DisableUserButtons() {
  for (Ctl c : {Ctl::ButtonPanel, Ctl::ChipSelect, Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions, Ctl::MenuHelp})
    View[c].enabled = false;
  Changed(kAreaCommands);
}

bool Controller::CheckButtonsAllow(bool needChip) {
  const std::optional<Question> stop = CommandGuardNotice(needChip, View.chipIndex != -1, m_ctx.Serial1.Active());
  if (stop) Message(stop->kind, stop->buttons, stop->text);
  return !stop;
}

// ---- The engine behind the window -----------------------------------------------

Engine& Controller::Board() {
  // burnwell-cli still drives the window's presenter: its runs verify as a
  // command line's do.
  const RunMode mode = m_hooks.VerifyTakesChipCalibration ? RunMode::CommandLine : RunMode::Interactive;
  m_engine.setSettings(EngineSettingsFor(RunSettingsOf(App), mode));
  return m_engine;
}

void Controller::Refuse(Operation op, const std::string& text) { LastOutcome = RefusedOutcome(op, text); }

bool Controller::BeginCommand(Operation op, bool needChip) {
  if (OperationRunning()) return false;
  LastOutcome.reset();
  if (!CheckButtonsAllow(needChip)) {
    Refuse(op);
    return false;
  }
  return true;
}

bool Controller::StartOperation(Operation op, const std::function<bool(Engine&)>& begin) {
  if (!m_ctx.Serial1.Active()) {
    // The port went away while the command asked its questions.
    CheckButtonsAllow(false);
    Refuse(op);
    return false;
  }
  LastOutcome.reset();
  View.flyProgressMax = View.progressMax;
  Changed(kAreaProgress);
  return begin(Board());
}

void Controller::engineQuestion(const Question& question) {
  if (m_hooks.BeforeQuestion) m_hooks.BeforeQuestion(question);
  // A configuration word that differs: the box's details name the options.
  const Outcome& run = m_engine.runOutcome();
  std::string details;
  if (question.kind == MsgKind::Error && run.kind == OutcomeKind::Mismatch && run.mismatch &&
      run.mismatch->area == MemoryArea::Config && question.text == run.conclusion) {
    for (const auto& line : FuseMismatchNames(Chip, Image.FuseWords, run.mismatch->address, run.mismatch->actual))
      details += line + "\n";
  }
  // The engine holds the operation until the answer comes, however late.
  if (question.id == QuestionId::CalibrationDiffers) {
    // Yes programs the file's value over the chip's factory one: Enter and
    // Escape keep the chip's.
    m_ctx.Op.AskPreferring(question.kind, question.buttons, question.text, details, MsgAnswer::No, [this](MsgAnswer a) {
      m_calibrationDeclined = a != MsgAnswer::Yes;
      m_engine.answer(a);
    });
    return;
  }
  m_ctx.Op.AskLater(question, details, [this](MsgAnswer a) { m_engine.answer(a); });
}

void Controller::engineIdle(bool showReady) {
  for (Ctl c : {Ctl::ChipSelect, Ctl::ButtonPanel, Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions,
                Ctl::MenuHelp, Ctl::ProgButt, Ctl::LoadButt})
    View[c].enabled = true;
  View.progressPos = 0;
  View.flyProgressPos = 0;
  if (App.AutoProgramOn) {
    // Leaving the Auto Program loop by any road gives the fly window its
    // Program and Verify buttons back.
    View.flyButtonsVisible = true;
    View.flyStatusVisible = false;
    View.flyStatusText.clear();
  }
  App.AutoProgramOn = false;
  View[Ctl::AutoProgram].checked = false;
  View.autoLabel.clear();
  calibration().dialog().panelEnabled = true;
  View[Ctl::ICSPMode1].enabled = true;
  if (showReady) View.statusText = "Ready";
  Changed(kAreaCommands | kAreaProgress | kAreaLabels | kAreaStatus | kAreaFly | kAreaDialogs);
}

void Controller::engineImageChanged(bool wordsRead) {
  if (wordsRead) {
    if (Chip.is16Bit())
      fuses().UpdateFuses16();
    else
      fuses().UpdateFuses1214();
    calibration().SetOscalFmValues(false);
    codeView().CreateCodeData();
    Changed(kAreaCodeView | kAreaDialogs);
    return;
  }
  // The chip's calibration was put into the image before programming.
  codeView().CreateCodeData();
  Changed(kAreaCodeView);
  if (Chip.BandGap) fuses().UpdateFuses1214();
}

void Controller::engineCalibrationRead(const std::string& oscal, const std::string& bandgap) {
  calibration().ShowChipValues(oscal, bandgap);
}

void Controller::engineBoardConnected() {
  // A file still waiting for its chip keeps asking for it.
  if (!files().PendingHexFile().empty()) files().AskForChipFor(files().PendingHexFile());
  // A one-shot run programs once the board is there.
  if (App.QuickMode) m_quickStart->start(1000);
}

void Controller::engineLinkLost() {
  View.comLabel = "COM x";
  View.comHint = false;
  View.comGreyed = false;
  View.serialOffCaption = "Turn Serial &On";
  Changed(kAreaLabels | kAreaCommands);
}

void Controller::engineOtherModel(int model) {
  m_ctx.Op.Refresh();
  m_commands.ModelClick(model);
}

void Controller::engineAutoStatus(const std::string& text) {
  View.flyStatusText = text;
  Changed(kAreaFly);
}

void Controller::Timer1Timer() {
  StopTimer1();
  if (!App.StartupPending) return;
  if (!ExecuteStartupProcedures()) App.QuickMode = false;
  m_timer2->start(1000);
  App.StartupPending = false;
}

void Controller::Timer2Timer() {
  View.timeLabel = m_ctx.Clk.TimeText();
  Changed(kAreaLabels);
}

void Controller::SetStatus(const std::string& text, bool refreshNow) {
  View.statusText = text;
  Changed(kAreaStatus);
  if (refreshNow) m_ctx.Op.Refresh();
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

// The status line names the chip's calibration when a program run kept it.
void Controller::NoteKeptCalibration(const Outcome& outcome) {
  if (outcome.operation != Operation::Program) return;
  const bool declined = outcome.kind == OutcomeKind::Declined && m_calibrationDeclined;
  m_calibrationDeclined = false;
  if (!outcome.calibrationFromChip && !declined) return;
  std::string text = "Chip calibration kept";
  if (outcome.calibrationBefore && outcome.calibrationBefore->oscal)
    text += ": 0x" + HexN(static_cast<unsigned>(*outcome.calibrationBefore->oscal) & 0xFFu, 2);
  if (declined) text += " (not programmed)";
  SetStatus(text);
}

}  // namespace burnwell
