#include "production/board_links.h"

#include "production/link_factory.h"
#include "production/qt_host.h"
#include "serial/port_list.h"
#include "serial/tserial.h"

namespace burnwell {

struct BoardLinks::Impl {
  std::function<std::optional<vboard::SocketChip>()> socketChip;
  std::vector<std::unique_ptr<TSerial>> links;
  std::vector<int> ports;
};

BoardLinks::BoardLinks(std::function<std::optional<vboard::SocketChip>()> socketChip) : m(std::make_unique<Impl>()) {
  m->socketChip = std::move(socketChip);
}
BoardLinks::BoardLinks(const ChipDefinition& chip)
    : BoardLinks([&chip]() -> std::optional<vboard::SocketChip> { return ChipInSocket(chip); }) {}

BoardLinks::~BoardLinks() {
  for (auto& s : m->links) {
    s->setEvents(nullptr);
    s->SetActive(false);
  }
}

BoardLinks::Made BoardLinks::Add(const std::string& entry) {
  auto made = MakeSerial1WithLinks();
  auto& s = made.serial;
  int port = 1;
  if (entry.size() == 1 && entry[0] >= '1' && entry[0] <= '9') port = entry[0] - '0';
  else s->Map().SetOverride(1, entry);
  made.links->Virtual().SocketChip = m->socketChip;
  m->links.push_back(std::move(s));
  m->ports.push_back(port);
  return {m->links.back().get(), port};
}

std::string BoardLinks::OpenFailureDetails(size_t index) const {
  TSerial& s = *m->links.at(index);
  return ports::OpenFailureDetails(s.Map(), m->ports.at(index), s.OpenErrorText());
}

}  // namespace burnwell
