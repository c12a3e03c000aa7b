// Renders TProjFm and the dialogs offscreen to PNG files, filling the view
// state and the dialog models directly so that the pictures show the windows'
// own drawing in typical states.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QAbstractItemView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QTableView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "presenters/controller.h"
#include "production/quiet_link.h"
#include "protocol/manual_clock.h"
#include "serial/port_doctor.h"
#include "ui/codeedit.h"
#include "ui/debug.h"
#include "ui/edit.h"
#include "ui/eraser.h"
#include "ui/fly.h"
#include "ui/fuseedit.h"
#include "ui/fusesee.h"
#include "ui/helpwindow.h"
#include "ui/osc.h"
#include "ui/prog40.h"
#include "ui/production.h"
#include "ui/serport.h"
#include "ui/widgets.h"

using namespace burnwell;

namespace {

// A port that never opens, named as a USB serial adapter would be.
class StubLink : public QuietLink {
 public:
  // Port numbers start at 1, so port 1 gives /dev/ttyUSB0. This matches the port map in the report
  // set up in main.
  std::string DeviceName(int port) const override { return "/dev/ttyUSB" + std::to_string(port - 1); }
};

class StubClock : public ManualClock {
 public:
  // A fixed time keeps the clock label identical in every picture.
  StubClock() { timeText = "14:05:09"; }
};

// Digits are filled from the rightmost one while value shifts 4 bits per step, so bits beyond the
// width are dropped. For example, Hex(0x3FFF, 4) gives "3FFF" and Hex(0x12345, 4) gives "2345".
std::string Hex(int value, int digits) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return s;
}

// Dump lines in the code view's layout for a 14-bit image.
std::vector<std::string> DumpLines(const std::vector<int>& words, const std::vector<int>& bytes) {
  std::vector<std::string> lines;
  // Only the low byte appears in the text column. Values 0x20 to 0x7F show as themselves and
  // anything else as '.', so 0x3FFF shows as '.'.
  auto ascii = [](int v) { return (v & 0xFF) >= 0x20 && (v & 0xFF) <= 0x7F ? char(v & 0xFF) : '.'; };
  lines.push_back("ROM DATA");
  // Each line holds eight values led by the first one's address. A trailing group of fewer than
  // eight is not listed, so 2048 words give exactly 256 lines.
  for (size_t i = 0; i + 8 <= words.size(); i += 8) {
    std::string line = Hex(static_cast<int>(i), 4) + ": ", tail;
    for (size_t k = 0; k < 8; ++k) {
      line += Hex(words[i + k], 4) + " ";
      tail += ascii(words[i + k]);
    }
    lines.push_back(line + "   " + tail);
  }
  lines.push_back("");
  lines.push_back("EEPROM DATA");
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::string line = Hex(static_cast<int>(i), 4) + ": ", tail;
    for (size_t k = 0; k < 8; ++k) {
      // Two-digit bytes are padded to the same column width as the four-digit words.
      line += "  " + Hex(bytes[i + k], 2) + " ";
      tail += ascii(bytes[i + k]);
    }
    lines.push_back(line + "   " + tail);
  }
  return lines;
}

class Renderer {
 public:
  explicit Renderer(const QString& folder) : m_dir(folder) {}

  // Pending events are processed first, so the layout and repaints caused by ViewChanged or show
  // are done before the grab.
  void save(QWidget* w, const QString& name) {
    QApplication::processEvents();
    const QString path = m_dir.filePath(name + ".png");
    if (!w->grab().save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      // m_ok stays false once any picture fails, while later pictures are still attempted.
      m_ok = false;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }
  // The dialog is shown only for the grab and then hidden, so the next scene starts without it.
  void saveDialog(QDialog* d, const QString& name) {
    d->show();
    save(d, name);
    d->hide();
  }
  // A window with a popup of its own (an open drop-down list) drawn over it
  // where the popup stands.
  void saveWithPopup(QWidget* w, QWidget* popup, const QString& name) {
    QApplication::processEvents();
    const QPixmap base = w->grab();
    const QPixmap top = popup->grab();
    // The popup is its own top-level window, so grabbing w leaves it out. Its offset comes from
    // the two widgets' screen positions.
    const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - w->mapToGlobal(QPoint(0, 0));
    // The canvas covers the window and the popup together, and both pixmaps are shifted by the
    // union's corner. For example, a 150 x 120 window with a 200 x 100 popup at (-10, 50) gives a
    // 210 x 150 canvas, with the window at (10, 0) and the popup at (0, 50).
    const QRect all = QRect(QPoint(0, 0), base.size()).united(QRect(at, top.size()));
    QPixmap canvas(all.size());
    // White shows wherever neither pixmap reaches.
    canvas.fill(Qt::white);
    {
      // The painter is scoped so it finishes before the canvas is saved.
      QPainter p(&canvas);
      p.drawPixmap(-all.topLeft(), base);
      p.drawPixmap(at - all.topLeft(), top);
    }
    const QString path = m_dir.filePath(name + ".png");
    if (!canvas.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      m_ok = false;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }
  void saveMenu(QMenu* menu, const QString& name) {
    // The menu is never opened, so it is sized to its actions before the grab.
    menu->adjustSize();
    save(menu, name);
  }
  bool ok() const { return m_ok; }

 private:
  QDir m_dir;
  bool m_ok = true;
};

void SelectChipView(Controller& c) {
  // Fills the view state as a chip selection would, so the main window draws a loaded chip without
  // a board.
  ViewState& v = c.view();
  v.caption = "USB R340-S v201106  <blink.hex>";
  v.chipEntries = {"10F200", "12F629", "12F675", "16F628A", "16F84A", "16F877A", "18F452", "18F4550"};
  // Index 3 picks the fourth entry, shown with the 18-pin socket picture set below.
  v.chipIndex = 3;
  v.comLabel = "COM 1";
  v.comHint = true;
  v.socketPicture = "pin18";
  v.timeLabel = "14:05:09";
  // Enables the commands that need a chip. Every other control keeps whatever enabled state it
  // had.
  for (Ctl ctl : {Ctl::SaveButt, Ctl::Save1, Ctl::ReadButt, Ctl::Read1, Ctl::VerfButt, Ctl::Verify1, Ctl::FuseButt,
                  Ctl::OscalButt, Ctl::Oscal1, Ctl::FlyWindow1})
    v[ctl].enabled = true;
  // Starts from an erased image, with every ROM word at 0x3FFF and every EEPROM byte at 0xFF. A
  // short program is then written at the start, the last word is set, and text goes into the
  // EEPROM.
  std::vector<int> words(2048, 0x3FFF), bytes(128, 0xFF);
  const int program[] = {0x2805, 0x3FFF, 0x3FFF, 0x3FFF, 0x0009, 0x1683, 0x3000, 0x0085, 0x1283, 0x3048,
                         0x0086, 0x3065, 0x0086, 0x306C, 0x0086, 0x306C, 0x0086, 0x306F, 0x2810};
  for (size_t i = 0; i < std::size(program); ++i) words[i] = program[i];
  words.back() = 0x3448;
  const char* text = "Burnwell EEPROM data";
  // Copies the text's characters without its terminating zero.
  for (size_t i = 0; text[i]; ++i) bytes[i] = text[i];
  v.codeLines = DumpLines(words, bytes);
  v.codeScrollPos = 0;
  // 2048 words and 128 bytes give 1 + 256 + 2 + 16 = 275 dump lines, so the scroll range ends at
  // 275 - 16 = 259.
  v.codeScrollMax = static_cast<int>(v.codeLines.size()) - 16;
}

void FuseEditorModel(Controller& c) {
  // Joins each option's text and its value with 40 spaces between them.
  auto pad = [](const std::string& name, const std::string& value) { return name + std::string(40, ' ') + value; };
  FuseSlots& f = c.fuses().selections();
  // The slots are reset first, so nothing from an earlier scene remains.
  f = FuseSlots{};
  const struct {
    const char* caption;
    std::vector<std::string> options;
  } lists[] = {
      {"Oscillator", {pad("RC", "3FFF"), pad("HS", "3FFE"), pad("XT", "3FFD"), pad("LP", "3FFC")}},
      {"Watchdog Timer", {pad("Enabled", "3FFF"), pad("Disabled", "3FFB")}},
      {"Power Up Timer", {pad("Disabled", "3FFF"), pad("Enabled", "3FF7")}},
      {"Brown Out Detect", {pad("Enabled", "3FFF"), pad("Disabled", "3FBF")}},
      {"Low Voltage Program", {pad("Enabled", "3FFF"), pad("Disabled", "3F7F")}},
      {"Data EE Protect", {pad("Disabled", "3FFF"), pad("Enabled", "3EFF")}},
      {"Code Protect", {pad("Disabled", "3FFF"), pad("Enabled", "1FFF")}},
      {"CCP2 Pin",
       {pad("CCP2 input/output is multiplexed with RC1", "FFFF"),
        pad("CCP2 input/output is multiplexed with RB3", "FEFF")}},
  };
  // Slots are filled from index 1 onwards, and slot 0 stays as the reset left it.
  int n = 1;
  for (const auto& l : lists) {
    FuseSlot& s = f.slot[static_cast<size_t>(n++)];
    s.caption = l.caption;
    s.entries = l.options;
    // n has already been increased here, so the selections alternate: slot 1 gets 0, slot 2 gets
    // 1, slot 3 gets 0, and so on.
    s.selected = n % 2;
    s.visible = true;
  }
  f.idVisible = true;
  // The ID field shows these four digits, and four is also its maximum length.
  c.image().IdDigits = "12AB";
  c.image().IdMaxLength = 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // This is set before QApplication is created, so the windows render without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Burnwell");
  QDir().mkpath(QString::fromLocal8Bit(argv[1]));
  Renderer r(QString::fromLocal8Bit(argv[1]));

  // The stub link never opens a port and the stub clock stays fixed, so the window runs without
  // hardware.
  StubLink link;
  StubClock clock;
  TProjFm window(link, clock, QDir::tempPath().toStdString());
  Controller& c = window.controller();
  ViewState& v = c.view();
  // Each scene below changes view-state fields, calls ViewChanged to redraw and saves a picture.
  // It then puts back what later scenes rely on.
  window.show();

  // 1. Just started, no chip.
  v.caption = "USB R340-S v201106 ";
  v.chipEntries = {"10F200", "12F629", "12F675", "16F628A", "16F84A", "16F877A", "18F452", "18F4550"};
  v.timeLabel = "14:05:07";
  // kAreaAll makes the window redraw every area from the view state.
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-nochip");

  // 2. A chip selected, data loaded.
  SelectChipView(c);
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-chip");

  // 2b. Scrolled into the EEPROM section, ICSP on.
  v.codeScrollPos = v.codeScrollMax;
  v.icspLabel = "ICSP";
  v.socketPicture = "icsp";
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-scrolled-icsp");
  // These are put back so later scenes start from the chip's socket picture.
  v.codeScrollPos = 0;
  v.icspLabel.clear();
  v.socketPicture = "pin18";

  // 3. Busy: programming with progress, commands disabled.
  v.statusText = "Programming ROM...";
  v.progressMax = 2048;
  v.progressPos = 820;
  v.autoLabel = "Auto";
  // These controls are enabled again after the fly window pictures.
  for (Ctl ctl : {Ctl::ButtonPanel, Ctl::ChipSelect, Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions,
                  Ctl::MenuHelp})
    v[ctl].enabled = false;
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-busy");

  // 4. Fly window, with its status label (Auto Program) and without.
  v.flyCaption = "USB R340-S";
  v.flyProgressMax = 2048;
  v.flyProgressPos = 820;
  // The fly window takes the view state through syncFromView, so that call follows each change
  // before its picture.
  window.FlyForm->syncFromView();
  window.FlyForm->show();
  r.save(window.FlyForm, "fly-busy");
  // The second fly picture hides the buttons, shows the status line and the pass/fail counts, and
  // resets the progress.
  v.flyButtonsVisible = false;
  v.flyStatusVisible = true;
  v.flyStatusText = "Waiting for chip insertion...";
  v.flyProgressPos = 0;
  v.flyCountsVisible = true;
  v.autoPassed = 41;
  v.autoFailed = 2;
  window.FlyForm->syncFromView();
  r.save(window.FlyForm, "fly-auto");
  v.flyCountsVisible = false;
  window.FlyForm->hide();
  for (Ctl ctl : {Ctl::ButtonPanel, Ctl::ChipSelect, Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions,
                  Ctl::MenuHelp})
    v[ctl].enabled = true;
  v.statusText = "Ready";
  v.progressPos = 0;
  v.autoLabel.clear();
  // The port label is greyed and the hint is off for the serial-off picture. Greying is undone
  // right after.
  v.comGreyed = true;
  v.comHint = false;
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-serial-off");
  v.comGreyed = false;
  // A status text longer than its box: shortened in the middle.
  v.statusText = "Select the chip for production-test628.hex";
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-status-elided");
  v.statusText = "R340-S board connected";
  v.comLabel = "Virtual";
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-status-connected");
  v.comLabel = "COM 1";
  v.statusText = "Ready";
  window.ViewChanged(kAreaAll);

  // A question that breaks its own lines (the code editor's Auto File Update question).
  window.Ask(MsgKind::Information, MsgButtons::YesNo,
             "Auto File Update is enabled.\r\rAny ROM / EEPROM data you change will not be programmed because all\r"
             "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?",
             {}, [](MsgAnswer) {});
  QApplication::processEvents();
  // The box is found as the active modal widget once events have run. If there is none, this
  // picture is skipped.
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    r.save(box, "question-auto-file-update");
    // Clicking No closes the box so it does not block the dialogs that follow.
    box->button(QMessageBox::No)->click();
    QApplication::processEvents();
  }

  // 5. Menus.
  for (Ctl top : {Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions, Ctl::MenuHelp}) {
    QMenu* menu = window.topMenu(top);
    // File names come from the menu titles with '&' removed and lower-cased. Submenu names also
    // drop QChar(0xAE) and turn spaces into hyphens.
    r.saveMenu(menu, "menu-" + menu->title().remove('&').toLower());
    for (QAction* a : menu->actions())
      if (a->menu()) r.saveMenu(a->menu(), "menu-" + menu->title().remove('&').toLower() + "-" +
                                                a->menu()->title().remove('&').remove(QChar(0xAE)).toLower().replace(' ', '-'));
  }

  // 6. Dialogs.
  c.ports().dialog().text = "3";
  r.saveDialog(window.PortFm, "port");
  c.ports().dialog().text = "V";
  r.saveDialog(window.PortFm, "port-virtual");
  // The same dialog on a machine with devices: what the port doctor reports
  // (port n is /dev/ttyUSB<n-1>, as the stub link says).
  window.PortFm->ReportSource = [] {
    ports::Report rep;
    ports::PortEntry ftdi{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                          "0403:6001", "FTDI", "FT232R USB UART", "A50285BI", 1, ports::Access::Ok, ""};
    ports::PortEntry ch340{"/dev/ttyUSB1", "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "1a86:7523", "",
                           "USB Serial", "", 2, ports::Access::Denied,
                           "/dev/ttyUSB1 belongs to group dialout, and alice is not in it. Fix: sudo usermod -aG "
                           "dialout alice, then log out and in again."};
    ports::PortEntry acm{"/dev/ttyACM0", "", "1209:0001", "Maker", "CDC serial board", "", 0,
                         ports::Access::Busy,
                         "/dev/ttyACM0 is held by minicom (pid 4711). Close that program, or end it: kill 4711."};
    rep.ports = {acm, ftdi, ch340};
    rep.map[1] = "/dev/ttyUSB0";
    rep.map[2] = "/dev/ttyUSB1";
    return rep;
  };
  c.ports().dialog().text = "2";
  r.saveDialog(window.PortFm, "port-devices");
  // Cleared so later uses of the port dialog go back to their normal report.
  window.PortFm->ReportSource = nullptr;
  r.saveDialog(window.EraseFm, "erase");

  FuseEditorModel(c);
  r.saveDialog(window.FuseEditFM, "fuseedit");
  {
    // An open list whose options begin alike: as wide as its longest option.
    auto pad = [](const std::string& name, const std::string& value) { return name + std::string(40, ' ') + value; };
    // Reuses slot 1, whose combo box is Lists[1], for the open-list pictures.
    FuseSlot& divider = c.fuses().selections().slot[1];
    divider.caption = "CPU Clock Divider";
    divider.entries = {pad("[Primary Oscillator Source: /1][96 MHz PLL Source: /2]", "3FE7"),
                       pad("[Primary Oscillator Source: /2][96 MHz PLL Source: /3]", "3FEF"),
                       pad("[Primary Oscillator Source: /3][96 MHz PLL Source: /4]", "3FF7"),
                       pad("[Primary Oscillator Source: /4][96 MHz PLL Source: /6]", "3FFF")};
    divider.selected = 0;
    window.FuseEditFM->show();
    // The dialog is shown before syncing and opening the popup, so the popup is placed against the
    // visible dialog.
    window.FuseEditFM->syncFromModel();
    QComboBox* list = window.FuseEditFM->Lists[1];
    list->showPopup();
    // The popup window is the top-level window that holds the combo box's list view.
    r.saveWithPopup(window.FuseEditFM, list->view()->window(), "fuseedit-open-list");
    list->hidePopup();
    // Options of different lengths: their values in one column.
    QComboBox* oscillator = window.FuseEditFM->Lists[1];
    c.fuses().selections().slot[1] = {"Oscillator",
                                      {pad("RC", "3FFF"), pad("HS", "3FFE"), pad("XT oscillator, long start-up", "3FFD"),
                                       pad("LP", "3FFC")},
                                      2,
                                      true};
    window.FuseEditFM->syncFromModel();
    oscillator->showPopup();
    r.saveWithPopup(window.FuseEditFM, oscillator->view()->window(), "fuseedit-open-values");
    oscillator->hidePopup();
    window.FuseEditFM->hide();
    // Restores the model used by the first fuse editor picture.
    FuseEditorModel(c);
  }

  // The first calibration picture shows the band-gap value. The second hides it and disables the
  // panel.
  c.calibration().dialog().instruction = "34";
  c.calibration().dialog().oscal = "48";
  c.calibration().dialog().bandgap = "10";
  c.calibration().dialog().bandgapVisible = true;
  c.calibration().dialog().imageOscal = "48";
  r.saveDialog(window.OscCalFm, "oscal-bandgap");
  c.calibration().dialog().bandgapVisible = false;
  c.calibration().dialog().panelEnabled = false;
  r.saveDialog(window.OscCalFm, "oscal-reading");
  // The panel is enabled again after the reading picture.
  c.calibration().dialog().panelEnabled = true;

  c.chipList().editor().rows = {{"10F200", "Y"}, {"12F629", "Y"}, {"12F675", "N"}, {"16F628A", "Y"}, {"16F84A", "Y"},
                     {"16F877A", "N"}, {"18F452", "Y"},  {"18F4550", "Y"}, {"18F4620", "N"}, {"24FJ64", "N"}};
  r.saveDialog(window.EditFm, "chipeditor");

  c.codeView().editor().romHeadings = {"Address", "Code"};
  c.codeView().editor().eepromHeadings = {"Address", "Data"};
  c.codeView().editor().EditMask = 0x3FFF;
  // The grid sizes follow ROMsize and EEPROMsize, so these are set to the lengths of the value
  // lists filled below.
  c.chip().ROMsize = 32768;  // the editor's opening step keeps the grids at the chip's sizes
  c.chip().EEPROMsize = 256;
  c.codeView().editor().romValues.assign(32768, "3FFF");
  const char* code[] = {"2805", "3FFF", "3FFF", "3FFF", "0009", "1683", "3000", "0085", "1283", "3048", "0086"};
  for (size_t i = 0; i < std::size(code); ++i) c.codeView().editor().romValues[i] = code[i];
  c.codeView().editor().eepromValues.assign(256, "FF");
  const char* ee = "Burnwell";
  // Each character becomes its two-digit hexadecimal value.
  for (size_t i = 0; ee[i]; ++i) c.codeView().editor().eepromValues[i] = Hex(ee[i], 2);
  r.saveDialog(window.EditCodeFm, "codeedit");

  // There are seven value rows, and only the rows marked visible are shown: one for the fuse
  // picture, then two with their own captions for the calibration picture.
  c.fuses().values().values = {"3F72", "3FFF", "", "", "", "", ""};
  c.fuses().values().rowVisible = {true, false, false, false, false, false, false};
  c.fuses().values().caption = "Fuse Value(s)";
  r.saveDialog(window.FuseValFm, "fusevalues");
  c.fuses().values().caption = "CAL Value(s)";
  c.fuses().values().rowCaptions[0] = "CAL 1";
  c.fuses().values().rowCaptions[1] = "CAL 2";
  c.fuses().values().values = {"3448", "2C80", "", "", "", "", ""};
  c.fuses().values().rowVisible = {true, true, false, false, false, false, false};
  r.saveDialog(window.FuseValFm, "calvalues");

  c.debugVector().dialog().address = "0012";
  r.saveDialog(window.DebugFm, "debug");

  // Opens the help window at context 5, which is hidden again after its picture.
  window.Help(HelpCommand::Context, 5);
  r.save(window.helpWindow(), "help-context5");
  window.helpWindow()->hide();

  // 3. Production mode: a job open, the chip, files, code and fuses locked,
  // the caption with the job's name and the checksum.
  {
    std::string error;
    // The one-line rule text is parsed. If parsing fails, the rules stay unset and the picture is
    // still drawn.
    auto rules = ReadChecksumRules("16F628A,DS41196,rule,off,CFG1&2000=2000,0000-07FF,CFG1&21FF,\n", error);
    if (rules) {
      c.chipList().checksumRules().rules = *rules;
      c.chipList().checksumRules().read = true;
    }
    // A 0x800-word ROM with blank value 0x3FFF and one fuse word, the same chip name the job uses
    // below.
    c.chip().ChipName = "16F628A";
    c.chip().ROMsize = 0x800;
    c.chip().ROMblank = 0x3FFF;
    c.chip().FuseCount = 1;
    c.image().RomWords.assign(0x800, 0x3FFF);
    const int program[] = {0x2805, 0x3FFF, 0x3FFF, 0x3FFF, 0x0009, 0x1683, 0x3000, 0x0085, 0x1283, 0x3048, 0x0086};
    for (size_t i = 0; i < std::size(program); ++i) c.image().RomWords[i] = static_cast<uint16_t>(program[i]);
    c.image().FuseWords[1] = 0x3F62;
    // The view is refilled and the job is set before SetCaption, so the caption is built with the
    // job in place.
    SelectChipView(c);
    ProductionPresenter::OpenJob job;
    job.job.name = "Widget v1.2";
    job.job.chip = "16F628A";
    job.job.boardModel = "R340-S";
    job.job.hex = {{"widget-1.2.hex", "", ""}};
    job.sha256 = "86eb6e745958f50c5bb832b87093581e2bf83ccc08cf98a8a8f0c54a891a3713";
    c.production().job() = job;
    c.app().KeepEeprom = true;
    v[Ctl::KeepEeprom1].checked = true;
    c.app().CaptionPrefix = "USB R340-S v201106";
    c.SetCaption();
    // The controls are locked after the caption is set and before ViewChanged, so the picture
    // shows them locked.
    c.production().LockProductionControls();
    window.ViewChanged(kAreaAll);
    r.save(&window, "main-production-job");
    // The first menu bar action is taken as the File menu, and it is saved only if it carries a
    // menu.
    QMenu* file = window.menuBar()->actions().at(0)->menu();
    if (file) r.saveMenu(file, "menu-file-production-job");
  }

  // The Production window with four boards in mixed states: its header says
  // what it programs, its log the last chips in words.
  {
    c.view().chipEntries = {"16F628A"};
    c.view().chipIndex = 0;
    c.chip().FuseCount = 1;
    c.image().RomWords.assign(2048, 0x3FFF);
    c.image().RomWords[0] = 0x2805;
    c.image().RomExtent = 2048;
    c.image().FuseWords[1] = 0x3F18;
    c.image().FileNames = {"/home/line/blink.hex", "/home/line/serial-table.hex"};
    ManualClock productionClock;
    // The factory returns an empty pointer, so the form has no board links and shows only the rows
    // given below.
    TProductionForm production(c, productionClock, [] { return std::unique_ptr<TProductionForm::LinkSet>(); });
    production.Ports->setText("1,2,/dev/ttyUSB3,rfc2217://rack-3:4001");
    production.LogFile->setText("/home/line/production.jsonl");
    production.Serials->setText("postgresql://line@db.plant/serials");
    production.Lot->setText("2026-12-A");
    production.showSerialStatus("Lot 2026-12-A:   next 1043   used 41   void 2   free 957");
    // The four rows show different states: busy, chip failed, passed, and board failed.
    production.showRows({
        {"1", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "R340-S", "Programming ROM...", 62,
         "done: Programming complete.", 41, 1},
        {"2", "usb:10c4:ea60:0001", "R340-S", "Failed", 18, "mismatch: Program Failed at 0x0120", 39, 3},
        {"/dev/ttyUSB3", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K1LMXZ-if00-port0", "R340-S", "Passed", 100,
         "done: Programming complete.", 42, 0},
        {"rfc2217://rack-3:4001", "rack-3:4001", "R340-S", "Board failed", 0,
         "port_error: There appears to be a problem accessing the COM Port", 12, 0, 1},
    });
    ProductionTotals totals;
    totals.passed = 134;
    totals.chipFailed = 4;
    totals.boardFailed = 1;
    production.showTotals(totals);
    std::vector<TProductionForm::LogLine> lines;
    const struct {
      const char* time;
      const char* port;
      OutcomeKind kind;
      const char* message;
      double seconds;
      // Empty for records where no number was used.
      std::optional<uint64_t> serial;  // the number the chip got
    } records[] = {
        {"2026-12-12T14:04:58Z", "1", OutcomeKind::Done, "Programming complete.", 4.2, 1040},
        {"2026-12-12T14:05:02Z", "2", OutcomeKind::Mismatch, "Program Failed at 0x0120", 3.1, 1041},
        {"2026-12-12T14:05:04Z", "rfc2217://rack-3:4001", OutcomeKind::PortError,
         "There appears to be a problem accessing the COM Port", 0.0, std::nullopt},
        {"2026-12-12T14:05:05Z", "2", OutcomeKind::Declined, "Chip is not blank", 1.0, std::nullopt},
        {"2026-12-12T14:05:07Z", "/dev/ttyUSB3", OutcomeKind::Done, "Programming complete.", 4.3, 1042},
    };
    for (const auto& rec : records) {
      ProductionRecord pr;
      pr.time = rec.time;
      pr.port = rec.port;
      pr.model = "R340-S";
      pr.chip = "16F628A";
      pr.operation = "program";
      pr.outcome = OutcomeKindName(rec.kind);
      pr.message = rec.message;
      pr.durationS = rec.seconds;
      pr.serial = rec.serial;
      // Each record is turned into the log's readable text and tallied by its outcome kind.
      lines.push_back({QString::fromStdString(ReadableLogLine(pr)), TallyOf(rec.kind)});
    }
    production.showLogLines(lines);
    production.show();
    // The header is refreshed after the form is shown and before the grab.
    production.refreshHeader();
    r.save(&production, "production");
    production.hide();
  }

  // The main window made larger: the code view shows more rows.
  SelectChipView(c);
  window.resize(900, 640);
  window.ViewChanged(kAreaAll);
  r.save(&window, "main-resized");

  // The exit status is failure if any picture could not be written.
  return r.ok() ? EXIT_SUCCESS : EXIT_FAILURE;
}
