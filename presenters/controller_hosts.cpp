// The main window's presenter behind the hosts without a window: the virtual
// board's socket holds the chip the presenter has selected.
#include "production/board_links.h"
#include "presenters/controller.h"
#include "production/qt_host.h"

namespace burnwell {

std::optional<vboard::SocketChip> SelectedChipInSocket(const Controller& c) {
  if (c.view().chipIndex < 0) return std::nullopt;
  return ChipInSocket(c.chip());
}

void QtHost::Attach(Controller* controller) {
  if (!controller) {
    SetSocketChip(nullptr);
    return;
  }
  SetSocketChip([controller] { return SelectedChipInSocket(*controller); });
}

BoardLinks::BoardLinks(const Controller* controller)
    : BoardLinks([controller]() -> std::optional<vboard::SocketChip> {
        return controller ? SelectedChipInSocket(*controller) : std::nullopt;
      }) {}

}  // namespace burnwell
