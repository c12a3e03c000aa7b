// Burnwell: the main window over the serial port (or the virtual board).
#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/close_on_signal.h"
#include "protocol/controller.h"
#include "serial/qt_clock.h"
#include "serial/tserial.h"
#include "ui/prog40.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Burnwell"));

  // pro.dat, chipinfo.cid and the help file live beside the program, or in
  // BURNWELL_HOME when that names another folder.
  std::string programDir = QCoreApplication::applicationDirPath().toStdString();
  if (const char* home = std::getenv("BURNWELL_HOME"); home && *home) programDir = home;

  auto serial = burnwell::MakeSerial1();
  burnwell::QtClock clock;
  TProjFm window(*serial, clock, programDir);
  serial->MessageSink = [&window](const std::string& text) { window.controller().Error(text); };
  clock.Attach(&window.controller());
  serial->VirtualSocketChip = [&window] { return burnwell::SelectedChipInSocket(window.controller()); };

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  window.controller().CommandLine = args;

  QObject::connect(&window, &TProjFm::mainWindowClosed, &app, &QApplication::quit);
  burnwell::CloseOnSignal closeOnSignal([&window] { window.close(); });
  window.show();
  const int rc = QApplication::exec();
  clock.Attach(nullptr);
  return rc;
}
