// One contract for every BoardLink the program can talk through, run against
// each: the in-process virtual board (virtual time), TSerial over the virtual
// board (Qt event loop), and TSerial over a pseudo-terminal served by
// burnwell-boardsim (a real terminal device, no reset line).
#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "production/link_factory.h"
#include "serial/tserial.h"
#include "tests/support/board_rig.h"
#include "tests/virtualboard/boardsim_process.h"

namespace burnwell::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads everything at every receive event; notes a nested event.
struct Recorder : BoardLinkEvents {
  explicit Recorder(BoardLink& l) : link(l) { link.setEvents(this); }
  ~Recorder() override { link.setEvents(nullptr); }
  void bytesArrived() override {
    nested = nested || inside;
    inside = true;
    ++events;
    uint8_t b;
    while (link.ReadByte(b)) rx.push_back(b);
    if (onRx) onRx();
    inside = false;
  }
  void linkLost(const std::string&) override { ++lost; }
  BoardLink& link;
  Bytes rx;
  int events = 0;
  int lost = 0;
  bool inside = false;
  bool nested = false;
  std::function<void()> onRx;
};

// One way of reaching an R210 board (it runs with DTR low).
struct Harness {
  virtual ~Harness() = default;
  virtual BoardLink& link() = 0;
  // Let the transport work until `done` holds or a deadline passes.
  virtual bool pump(const std::function<bool()>& done) = 0;
  // With a reset line the board identifies itself after a pulse; without one
  // (a pseudo-terminal) when the port is opened.
  virtual bool hasResetLine() const = 0;
};

struct InProcess : Harness {
  InProcess() : rig([] {
                  RigOptions o;
                  o.model = 0;
                  return o;
                }()) {}
  BoardLink& link() override { return rig.link; }
  bool pump(const std::function<bool()>& done) override { return rig.runUntil(done, 5'000); }
  bool hasResetLine() const override { return true; }
  LinkRig rig;
};

bool PumpQt(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct QtVirtual : Harness {
  QtVirtual() {
    PortMap map(nullptr, nullptr);
    map.SetOverride(1, "virtual:R210");
    serial = MakeSerial1WithLinks(map).serial;
  }
  BoardLink& link() override { return *serial; }
  bool pump(const std::function<bool()>& done) override { return PumpQt(done); }
  bool hasResetLine() const override { return true; }
  std::unique_ptr<TSerial> serial;
};

struct QtPtyBoardSim : Harness {
  QtPtyBoardSim() : sim(BURNWELL_BOARDSIM, {"--model", "R210"}) {
    PortMap map(nullptr, nullptr);
    map.SetOverride(1, sim.ReadLine());
    serial = MakeSerial1WithLinks(map).serial;
  }
  BoardLink& link() override { return *serial; }
  bool pump(const std::function<bool()>& done) override { return PumpQt(done); }
  bool hasResetLine() const override { return false; }
  BoardSimProcess sim;
  std::unique_ptr<TSerial> serial;
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<Harness>()> make;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const Kind& c, std::ostream* os) { *os << c.name; }


class LinkContract : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override { h = GetParam().make(); }
  // Open port 1 and wait for the board's identification.
  void OpenAndIdentify(Recorder& r) {
    BoardLink& l = h->link();
    l.SetPort(1);
    l.SetActive(true);
    ASSERT_TRUE(l.Active());
    if (h->hasResetLine()) {
      l.SetModemLine(ModemLine::DTR, true);  // the reset level of this model
      l.SetModemLine(ModemLine::DTR, false);
    }
    ASSERT_TRUE(h->pump([&] { return r.rx.size() >= 2; }));
    EXPECT_EQ(r.rx, (Bytes{'B', 0}));
    r.rx.clear();
  }
  std::unique_ptr<Harness> h;
};

TEST_P(LinkContract, BoardIdentifiesItselfAndAnswersACommand) {
  Recorder r(h->link());
  OpenAndIdentify(r);
  h->link().SendString({'P', 0x15});
  ASSERT_TRUE(h->pump([&] { return r.rx.size() >= 5; }));
  EXPECT_EQ(r.rx, (Bytes{'P', 'P', '0', '1', '8'}));
  EXPECT_FALSE(r.nested);
}

TEST_P(LinkContract, ReplyToASendFromTheHandlerComesInALaterEvent) {
  Recorder r(h->link());
  OpenAndIdentify(r);
  int sentAt = -1;
  r.onRx = [&] {
    if (r.rx == Bytes{'P'} && sentAt < 0) {
      sentAt = r.events;
      h->link().SendByte(0x01);  // leave command mode: 'Q'
    }
  };
  h->link().SendByte('P');
  ASSERT_TRUE(h->pump([&] { return r.rx.size() >= 2; }));
  EXPECT_EQ(r.rx, (Bytes{'P', 'Q'}));
  EXPECT_GT(r.events, sentAt);
  EXPECT_FALSE(r.nested);
}

TEST_P(LinkContract, ReadingAnEmptyOrClosedPortGivesNothingAtOnce) {
  BoardLink& l = h->link();
  uint8_t b = 0;
  EXPECT_EQ(l.ReadByte(b), 0);  // closed
  l.SetActive(true);
  ASSERT_TRUE(l.Active());
  EXPECT_EQ(l.ReadByte(b), 0);  // open, nothing has come
  l.SetActive(false);
  EXPECT_FALSE(l.Active());
  EXPECT_EQ(l.ReadByte(b), 0);
}

TEST_P(LinkContract, ReopeningGreetsAgain) {
  Recorder r(h->link());
  OpenAndIdentify(r);
  h->link().SetActive(false);
  if (!h->hasResetLine()) {
    // The terminal's server notices a host going away by looking every few
    // milliseconds: give it time to see the port closed before it reopens.
    QElapsedTimer t;
    t.start();
    h->pump([&] { return t.elapsed() > 200; });
  }
  OpenAndIdentify(r);
  EXPECT_EQ(r.lost, 0);
}

const Kind kKinds[] = {
    {"InProcessVirtualBoard", [] { return std::unique_ptr<Harness>(new InProcess); }},
    {"TSerialVirtualBoard", [] { return std::unique_ptr<Harness>(new QtVirtual); }},
    {"TSerialPseudoTerminalBoardSim", [] { return std::unique_ptr<Harness>(new QtPtyBoardSim); }},
};

INSTANTIATE_TEST_SUITE_P(Links, LinkContract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace burnwell::testing
