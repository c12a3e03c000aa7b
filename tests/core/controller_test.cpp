#include <gtest/gtest.h>

#include "presenters/controller.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::ScriptedOperator;

struct ControllerFixture : ::testing::Test {
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c{link, clock, op, "/tmp/burnwell-test"};
};

TEST_F(ControllerFixture, CaptionIsPrefixAloneWithoutFiles) {
  c.app().CaptionPrefix = "USB R340-S v201106 ";
  c.SetCaption();
  EXPECT_EQ(c.view().caption, "USB R340-S v201106 ");
}

TEST_F(ControllerFixture, CaptionIsCutAtEightyCharacters) {
  c.app().CaptionPrefix = "USB R340-S v201106 ";
  c.image().FileNames = {"/a/first-file-name.hex", "/b/second-file-name.hex", "/c/third-file-name.hex"};
  c.SetCaption();
  const std::string full =
      "USB R340-S v201106  <first-file-name.hex> <second-file-name.hex> <third-file-name.hex>";
  EXPECT_EQ(c.view().caption, full.substr(0, 80));
}

TEST_F(ControllerFixture, GuardsRefuseWithoutChipOrPort) {
  c.commands().VerfButtClick();
  EXPECT_EQ(op.lastMessage(), "Please select a processor");
  ASSERT_TRUE(c.lastOutcome());
  EXPECT_EQ(c.lastOutcome()->kind, OutcomeKind::Refused);
  c.commands().Reset1Click();
  EXPECT_EQ(op.lastMessage(), "COM port innactive, cannot execute selected function.");
  ASSERT_TRUE(c.lastOutcome());
  EXPECT_EQ(c.lastOutcome()->operation, Operation::Reset);
  EXPECT_EQ(c.lastOutcome()->kind, OutcomeKind::Refused);
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(ControllerFixture, WheelMovesOnlyWhileScrollBarHasFocus) {
  c.view().codeScrollMax = 3;
  c.codeView().MouseWheel(-120);
  EXPECT_EQ(c.view().codeScrollPos, 0);
  c.codeView().CodeScrollEnter();
  c.codeView().MouseWheel(120);
  EXPECT_EQ(c.view().codeScrollPos, 0);
  for (int i = 0; i < 5; ++i) c.codeView().MouseWheel(-120);
  EXPECT_EQ(c.view().codeScrollPos, 3);
}

}  // namespace
}  // namespace burnwell
