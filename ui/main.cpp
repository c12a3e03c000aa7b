// Burnwell: the main window over the serial port (or the virtual board).
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "presenters/close_on_signal.h"
#include "production/file_locations.h"
#include "base/file_system.h"
#include "presenters/controller.h"
#include "production/link_factory.h"
#include "production/qt_host.h"
#include "serial/port_list.h"
#include "serial/qt_clock.h"
#include "serial/tserial.h"
#include "ui/prog40.h"
#include "ui/production.h"
#include "ui/serport.h"
#include "production/board_links.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Burnwell"));

  // pro.dat and chipinfo.cid: beside the program in its build folder, in
  // BURNWELL_HOME when that is set, per user when installed.
  burnwell::RealFileSystem files;
  const burnwell::FileLocations where = burnwell::DecideFileLocations(
      burnwell::LocationInputsOfThisProcess(QCoreApplication::applicationDirPath().toStdString()), files);

  auto made = burnwell::MakeSerial1WithLinks();
  auto& serial = made.serial;
  burnwell::QtClock clock;
  TProjFm window(*serial, clock, where, files);
  made.links->Virtual().SocketChip = [&window] { return burnwell::SelectedChipInSocket(window.controller()); };
  // The port doctor: the port dialog's list, and the details of a port that fails to open.
  window.PortFm->ReportSource = [&serial] { return burnwell::ports::DiagnoseMachine(serial->Map()); };
  window.controller().ports().SetDiagnosis([&serial](int port) {
    return burnwell::ports::OpenFailureDetails(serial->Map(), port, serial->OpenErrorText());
  });
  // The Production window: several boards at once, each on a port of its own.
  struct Links : TProductionForm::LinkSet {
    explicit Links(const burnwell::Controller& c) : links(&c) {}
    std::pair<burnwell::BoardLink*, int> add(const std::string& entry) override {
      const auto made = links.Add(entry);
      return {made.link, made.port};
    }
    burnwell::BoardLinks links;
  };
  std::unique_ptr<TProductionForm> production;
  window.OnProductionWindow = [&] {
    if (!production)
      production = std::make_unique<TProductionForm>(window.controller(), clock, [&window] {
        return std::make_unique<Links>(window.controller());
      });
    production->bringBack();
  };
  // The main window's Auto Program writes to the Production window's log when one is set there.
  window.controller().hooks().OnAutoProgramChip = [&](const burnwell::Outcome& o, const burnwell::MemoryImage& image) {
    if (!production) return;
    burnwell::Controller& c = window.controller();
    // A chip that cannot be recorded stops the loop (after the engine's call has returned).
    if (!production->logMainWindowChip(o, image, std::to_string(c.context().Serial1.Port())))
      QTimer::singleShot(0, &window, [&c] {
        if (c.app().AutoProgramOn) c.commands().AutoProgramClick();
      });
  };

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  window.controller().startup().CommandLine = args;

  QObject::connect(&window, &TProjFm::mainWindowClosed, &app, &QApplication::quit);
  burnwell::CloseOnSignal closeOnSignal([&window] { window.close(); });
  window.controller().Start();
  window.show();
  const int rc = QApplication::exec();
  // A one-shot run (/Q) tells its caller, an IDE, how the chip fared.
  if (window.controller().app().QuickMode) return window.controller().QuickRunExitCode();
  return rc;
}
