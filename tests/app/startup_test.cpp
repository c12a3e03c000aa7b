#include <gtest/gtest.h>

#include "base/file_io.h"
#include "presenters/controller.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::FaultyFileSystem;
using testing::ScriptedOperator;
using testing::TempDir;

TEST(Startup, FailedChipFileClosesAndKeepsTheOldSettings) {
  TempDir home;  // no chipinfo.cid
  const std::string old = "4\r\n12\r\n3\r\n16F84A\r\nF\r\n2\r\nF\r\nF\r\n0\r\nF\r\nF\r\nnone\r\n?\r\n?\r\n?\r\n?\r\n";
  home.write("pro.dat", old);
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c(link, clock, op, home.str());
  c.Start();
  clock.advance(99);
  EXPECT_EQ(op.closeRequests, 0);
  clock.advance(1);  // the first tick, 100 ms after construction, runs start-up
  EXPECT_EQ(op.closeRequests, 1);
  EXPECT_FALSE(c.app().StartupPending);
  EXPECT_FALSE(c.Timer1Enabled());
  // The clock label runs from then on, once a second.
  EXPECT_TRUE(c.view().timeLabel.empty());
  clock.advance(1000);
  EXPECT_EQ(c.view().timeLabel, clock.timeText);
  EXPECT_FALSE(link.Active());  // the port is opened only after the chip file
  c.FormClose();
  EXPECT_EQ(home.read("pro.dat"), old);
}

TEST(Startup, SettingsFileIsReplacedWholeOrNotAtAll) {
  TempDir home;
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  FaultyFileSystem files;
  Controller c(link, clock, op, FileLocations::InOneFolder(home.str()), files);
  c.Start();
  c.startup().SettingsApplied = true;
  c.FormClose();
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(home.file("pro.dat"), lines));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[2], "-1");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[11], "none");
  EXPECT_EQ(lines[15], "?");
  EXPECT_NE(home.read("pro.dat").find("\r\n"), std::string::npos);

  // A write that fails half way keeps the previous file and says so once.
  const std::string before = home.read("pro.dat");
  c.app().IdePath = "/changed";
  files.FailNextWrite();
  c.FormClose();
  EXPECT_EQ(home.read("pro.dat"), before);
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].kind, MsgKind::Error);
  EXPECT_FALSE(c.startup().SettingsWriteError.empty());
}

}  // namespace
}  // namespace burnwell
