#include "production/qt_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "production/link_factory.h"
#include "chips/chip_definition.h"
#include "fuses/calibration.h"
#include "serial/port_list.h"
#include "serial/qt_clock.h"
#include "serial/tserial.h"

namespace burnwell {

struct QtHost::Impl {
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<TSerial> serial;
  LinkFactory* links = nullptr;  // serial's
  QtClock clock;
  std::function<std::optional<vboard::SocketChip>()> socketChip;
};

QtHost::QtHost(int& argc, char** argv) : m(std::make_unique<Impl>()) {
  if (!QCoreApplication::instance()) m->app = std::make_unique<QCoreApplication>(argc, argv);
  auto made = MakeSerial1WithLinks();
  m->serial = std::move(made.serial);
  m->links = made.links;
}

QtHost::~QtHost() {
  m->serial->setEvents(nullptr);
  m->serial->SetActive(false);
}

BoardLink& QtHost::Link() { return *m->serial; }
Clock& QtHost::Clk() { return m->clock; }

void QtHost::SetSocketChip(std::function<std::optional<vboard::SocketChip>()> chip) { m->socketChip = std::move(chip); }

void QtHost::SetPortOverride(int port, const std::string& target) { m->serial->Map().SetOverride(port, target); }

std::string QtHost::OpenFailureDetails(int port) const {
  return ports::OpenFailureDetails(m->serial->Map(), port, m->serial->OpenErrorText());
}

void QtHost::HoldSelectedChipInVirtualSocket() {
  m->links->Virtual().SocketChip = [this]() -> std::optional<vboard::SocketChip> {
    return m->socketChip ? m->socketChip() : std::nullopt;
  };
}

bool QtHost::RunUntil(const std::function<bool()>& done, long long ms) {
  QElapsedTimer t;
  t.start();
  // processEvents with a time limit returns at once when nothing is pending,
  // which made this loop spin a core while waiting for a paced board: block
  // until something happens instead, with a timer that wakes the loop to look
  // at the time limit.
  QTimer wake;
  wake.start(20);
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

vboard::SocketChip ChipInSocket(const ChipDefinition& d) {
  vboard::SocketChip chip;
  if (d.ChipID != 0xFFFF) chip.deviceId = static_cast<uint16_t>(d.ChipID);
  std::array<uint16_t, 7> erased{};
  for (size_t k = 0; k < 7; ++k) erased[k] = static_cast<uint16_t>(d.FUSEblank[k + 1]);
  chip.erasedConfig = erased;
  // A chip from the factory holds its calibration word (RETLW/MOVLW 0x80 here).
  if (d.CALword) chip.factoryCalibration = static_cast<uint16_t>(OriginalCalibrationWord(0x80, d.ROMblank, d.CoreType));
  return chip;
}

}  // namespace burnwell
