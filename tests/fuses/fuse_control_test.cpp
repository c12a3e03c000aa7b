// The controller's fuse editor, fuse value display, OSCAL dialog, insert
// styles and the debug vector dialog, against a scripted operator.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <string>
#include <vector>

#include "presenters/controller.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::ScriptedOperator;

std::string Entry(const std::string& name, const std::string& value) { return name + std::string(40, ' ') + value; }

const char* const kAutoFuseQuestion =
    "Auto File Update is enabled.\r\rAny ID / FUSE data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";

struct FuseFixture : ::testing::Test {
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c{link, clock, op, "/tmp/burnwell-fuses-test"};

  FuseFixture() {
    c.app().StartupPending = false;
    c.app().AutoUpdateFiles = false;
  }

  // A chip as selection leaves it: definition, slots filled with the first
  // option selected, image reset.
  void SelectChip(const std::string& name, int coreType, int romBlank, int romSize,
                  const std::vector<OptionList>& lists, std::array<int, 8> blank) {
    c.view().chipEntries = {name};
    c.view().chipIndex = 0;
    c.chip() = ChipDefinition{};
    c.chip().ChipName = name;
    c.chip().CoreType = coreType;
    c.chip().ROMblank = romBlank;
    c.chip().ROMsize = romSize;
    c.chip().FUSEblank = blank;
    c.chip().FuseCount = 1;
    c.chip().ListFuse.fill(-1);
    c.fuses().selections() = FuseSlots{};
    for (const auto& l : lists) {
      auto& s = c.fuses().selections().slot[static_cast<size_t>(l.number)];
      s.caption = l.name;
      s.entries = l.entries;
      s.visible = true;
      s.selected = 0;
      c.chip().ListFuse[static_cast<size_t>(l.number)] = l.fuse;
    }
    c.fuses().selections().idVisible = true;
    c.image() = MemoryImage{};
    c.image().IdMaxLength = romBlank == 0xFFFF ? 8 : 4;
    c.image().IdDigits = romBlank == 0xFFFF ? "FFFFFFFF" : "FFFF";
    c.image().FuseWords = blank;
  }

  void SelectExample14() {
    SelectChip("16F84A", BIT14_A, 0x3FFF, 0x400,
               {{1, 1, "WDT", {Entry("Enabled", "3FFF"), Entry("Disabled", "3FFB")}},
                {2, 1, "PWRTE", {Entry("Disabled", "3FFF"), Entry("Enabled", "3FF7")}},
                {3, 1, "Oscillator", {Entry("RC", "3FFF"), Entry("HS", "3FFE"), Entry("XT", "3FFD"), Entry("LP", "3FFC")}},
                {4, 1, "Code Protect", {Entry("Disabled", "3FFF"), Entry("Enabled", "000F")}}},
               {0, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  }

  void FillRom() { c.image().RomWords.assign(static_cast<size_t>(c.chip().ROMsize), static_cast<uint16_t>(c.chip().ROMblank)); }
  int& sel(int n) { return c.fuses().selections().slot[static_cast<size_t>(n)].selected; }
  uint16_t& lastWord() { return c.image().RomWords.back(); }
};

// ---- Fuse editor ------------------------------------------------------------

TEST_F(FuseFixture, FusesButtonGuards) {
  c.view().chipIndex = -1;
  c.fuses().FuseButtClick();
  EXPECT_EQ(op.lastMessage(), "Please select a processor");

  SelectExample14();
  c.fuses().FuseButtClick();
  EXPECT_EQ(op.lastMessage(), "No fuse data");
  EXPECT_TRUE(op.dialogsShown.empty());
}

TEST_F(FuseFixture, AutoFileUpdateQuestion) {
  SelectExample14();
  FillRom();
  c.app().AutoUpdateFiles = true;
  c.view()[Ctl::AutoUpdateFiles1].checked = true;

  op.answers = {MsgAnswer::Cancel};
  c.fuses().FuseButtClick();
  EXPECT_EQ(op.lastMessage(), kAutoFuseQuestion);
  EXPECT_EQ(op.messages.back().kind, MsgKind::Information);
  EXPECT_TRUE(op.dialogsShown.empty());
  EXPECT_TRUE(c.app().AutoUpdateFiles);

  op.answers = {MsgAnswer::No};
  c.fuses().FuseButtClick();
  EXPECT_EQ(op.dialogsShown.size(), 1u);
  EXPECT_TRUE(c.app().AutoUpdateFiles);

  op.answers = {MsgAnswer::Yes};
  c.fuses().FuseButtClick();
  EXPECT_EQ(op.dialogsShown.size(), 2u);
  EXPECT_FALSE(c.app().AutoUpdateFiles);
  EXPECT_FALSE(c.view()[Ctl::AutoUpdateFiles1].checked);
}

TEST_F(FuseFixture, OkEncodesTheSelectionsAndTheTypedId) {
  SelectExample14();
  FillRom();
  c.image().FuseWords[1] = 0x3FF1;
  c.fuses().UpdateFuses1214();
  EXPECT_EQ(sel(1), 1);
  EXPECT_EQ(sel(2), 1);
  EXPECT_EQ(sel(3), 2);
  EXPECT_EQ(sel(4), 0);

  op.dialogResults = {{"fuse", true}};
  op.onDialog = [&](const std::string&) {
    c.fuses().FuseEditorActivate();
    c.image().IdDigits = "1A";  // the user cleared the edit and typed 1a
  };
  c.fuses().FuseButtClick();
  EXPECT_EQ(c.image().FuseWords[1], 0x3FF1);
  EXPECT_EQ(c.image().IdDigits, "FF1A");
  // A typed ID is work to save.
  EXPECT_TRUE(c.image().DataChanged);
}

// Every change made in the fuse editor counts as unsaved; OK without a change
// (the ID only padded) does not.
TEST_F(FuseFixture, OkMarksOnlyRealChangesAsUnsaved) {
  SelectExample14();
  FillRom();
  c.image().FuseWords[1] = 0x3FF1;
  c.image().IdDigits = "12AB";
  c.fuses().UpdateFuses1214();
  struct Case {
    const char* name;
    std::function<void()> edit;
    bool changed;
  } cases[] = {
      {"nothing", [] {}, false},
      {"an option", [&] { c.fuses().selections().slot[1].selected = 0; }, true},
      {"an ID digit", [&] { c.image().IdDigits = "12AC"; }, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.image().DataChanged = false;
    op.dialogResults = {{"fuse", true}};
    op.onDialog = [&](const std::string&) {
      c.fuses().FuseEditorActivate();
      k.edit();
    };
    c.fuses().FuseButtClick();
    EXPECT_EQ(c.image().DataChanged, k.changed);
  }
}

TEST_F(FuseFixture, CancelAfterDefaultRestoresWordsIdAndSelections) {
  SelectExample14();
  FillRom();
  c.image().FuseWords[1] = 0x3FF1;
  c.image().IdDigits = "12AB";
  c.fuses().UpdateFuses1214();
  // A list whose field matches none of its options: decoding cannot restore it.
  c.fuses().selections().slot[5].caption = "Clock";
  c.fuses().selections().slot[5].entries = {Entry("Slow", "3FCF"), Entry("Fast", "3FDF")};
  c.fuses().selections().slot[5].visible = true;
  c.fuses().selections().slot[5].selected = 1;
  c.chip().ListFuse[5] = 1;

  op.onDialog = [&](const std::string&) {
    c.fuses().DefButtClick();
    EXPECT_EQ(c.image().IdDigits, "FFFF");
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(sel(n), 0);
    EXPECT_EQ(c.image().FuseWords[1], 0x3FF1);  // Default alone changes no fuse word
  };
  c.fuses().FuseButtClick();  // closed with Cancel
  EXPECT_EQ(c.image().FuseWords[1], 0x3FF1);
  EXPECT_EQ(c.image().IdDigits, "12AB");
  EXPECT_EQ(sel(1), 1);
  EXPECT_EQ(sel(2), 1);
  EXPECT_EQ(sel(3), 2);
  EXPECT_EQ(sel(4), 0);
  EXPECT_EQ(sel(5), 1);
}

TEST_F(FuseFixture, DefaultOnSixteenBitChip) {
  SelectChip("18F452", BIT16_A, 0xFFFF, 0x4000,
             {{1, 1, "Osc", {Entry("LP", "F8FF"), Entry("HS", "FAFF")}}, {2, 2, "BOR", {Entry("On", "FFFF"), Entry("Off", "FFFD")}}},
             {0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  sel(1) = 1;
  sel(2) = 1;
  c.image().IdDigits = "12";
  c.fuses().DefButtClick();
  EXPECT_EQ(c.image().IdDigits, "FFFFFFFF");
  EXPECT_EQ(sel(1), 0);
  EXPECT_EQ(sel(2), 0);
}

TEST_F(FuseFixture, IdEditPaddingRules) {
  SelectExample14();
  c.image().IdDigits = "1A";
  c.fuses().FuseEditorActivate();
  EXPECT_EQ(c.image().IdDigits, "1AFF");
  c.image().IdDigits = "1A";
  c.fuses().FuseEditorClose();
  EXPECT_EQ(c.image().IdDigits, "FF1A");
  c.image().IdMaxLength = 8;
  c.image().IdDigits = "123";
  c.fuses().UpdateIDedit();
  EXPECT_EQ(c.image().IdDigits, "FFFFF123");
}

TEST_F(FuseFixture, ResetFuseEditsEmptiesEverySlot) {
  SelectExample14();
  c.fuses().ResetFuseEdits();
  for (size_t n = 1; n <= 34; ++n) {
    EXPECT_TRUE(c.fuses().selections().slot[n].entries.empty());
    EXPECT_FALSE(c.fuses().selections().slot[n].visible);
    EXPECT_EQ(c.fuses().selections().slot[n].caption, "");
  }
  EXPECT_FALSE(c.fuses().selections().idVisible);
}

TEST_F(FuseFixture, FuseValueDisplayRowsFollowTheFuseCount) {
  SelectExample14();
  c.fuses().FuseValue1Click();
  EXPECT_EQ(op.lastMessage(), "No data available");
  EXPECT_TRUE(op.dialogsShown.empty());

  FillRom();
  c.image().FuseWords = {0, 0x3FF1, 0x00AB, 0x1234, 0xFFFF, 0xFFFF, 0xFFFF, 0x0001};
  c.fuses().FuseValue1Click();
  ASSERT_EQ(op.dialogsShown, std::vector<std::string>{"fusevalues"});
  EXPECT_EQ(c.fuses().values().caption, "Fuse Value(s)");
  EXPECT_EQ(c.fuses().values().values[0], "3FF1");
  EXPECT_EQ(c.fuses().values().values[1], "00AB");
  EXPECT_EQ(c.fuses().values().rowCaptions[0], "Fuse 1");
  EXPECT_TRUE(c.fuses().values().rowVisible[0]);
  EXPECT_FALSE(c.fuses().values().rowVisible[1]);

  c.chip().FuseCount = 7;
  c.fuses().FuseValue1Click();
  EXPECT_EQ(c.fuses().values().values[6], "0001");
  for (bool v : c.fuses().values().rowVisible) EXPECT_TRUE(v);
}

TEST_F(FuseFixture, CalibrationWordsView) {
  SelectExample14();
  c.fuses().ReadCalibrationWords1Click();
  EXPECT_EQ(op.lastMessage(), "No data available");
  FillRom();
  c.image().FuseWords[2] = 0x3F80;
  c.image().FuseWords[3] = 0x0012;
  c.fuses().ReadCalibrationWords1Click();
  EXPECT_EQ(c.fuses().values().caption, "CAL Value(s)");
  EXPECT_EQ(c.fuses().values().rowCaptions[0], "CAL 1");
  EXPECT_EQ(c.fuses().values().rowCaptions[1], "CAL 2");
  EXPECT_EQ(c.fuses().values().values[0], "3F80");
  EXPECT_EQ(c.fuses().values().values[1], "0012");
  EXPECT_TRUE(c.fuses().values().rowVisible[1]);
  EXPECT_FALSE(c.fuses().values().rowVisible[2]);
}

// ---- Calibration word ---------------------------------------------------------

struct OscalCase {
  const char* name;
  int coreType, romBlank;
  uint16_t word;
  MsgAnswer answer;
  bool asked, result;
  uint16_t after;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const OscalCase& c, std::ostream* os) { *os << c.name; }


class OscalForm : public FuseFixture, public ::testing::WithParamInterface<OscalCase> {};

TEST_P(OscalForm, CheckAndRepair) {
  const OscalCase& k = GetParam();
  SelectChip("X", k.coreType, k.romBlank, 0x200, {}, {0, k.romBlank, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  c.chip().CALword = true;
  FillRom();
  lastWord() = k.word;
  if (k.asked) op.answers = {k.answer};
  EXPECT_EQ(c.calibration().CheckOscalValue(), k.result);
  EXPECT_EQ(lastWord(), k.after);
  EXPECT_EQ(op.messages.size(), k.asked ? 1u : 0u);
  if (k.asked) {
    EXPECT_EQ(op.messages[0].buttons, MsgButtons::YesNoCancel);
  }
  EXPECT_FALSE(c.image().DataChanged);
}

INSTANTIATE_TEST_SUITE_P(
    BothFamilies, OscalForm,
    ::testing::Values(OscalCase{"RetlwInPlace", BIT14_A, 0x3FFF, 0x3480, MsgAnswer::Ok, false, true, 0x3480},
                      OscalCase{"BlankWordYes", BIT14_A, 0x3FFF, 0x3FFF, MsgAnswer::Yes, true, true, 0x34FF},
                      OscalCase{"BlankWordNo", BIT14_A, 0x3FFF, 0x3FFF, MsgAnswer::No, true, true, 0x3FFF},
                      OscalCase{"BlankWordCancel", BIT14_A, 0x3FFF, 0x3FFF, MsgAnswer::Cancel, true, false, 0x3FFF},
                      OscalCase{"MovlwInPlace", BIT12_A, 0x0FFF, 0x0C70, MsgAnswer::Ok, false, true, 0x0C70},
                      OscalCase{"TwelveBitYes", BIT12_A, 0x0FFF, 0x0FFF, MsgAnswer::Yes, true, true, 0x0CFF},
                      OscalCase{"Bit14HYes", BIT14_H, 0x0FFF, 0x0FFF, MsgAnswer::Yes, true, true, 0x0CFF},
                      OscalCase{"RetlwOnTwelveBit", BIT12_A, 0x0FFF, 0x0345, MsgAnswer::Yes, true, true, 0x0C45}),
    [](const ::testing::TestParamInfo<OscalCase>& i) { return std::string(i.param.name); });

TEST_F(FuseFixture, OscalQuestionTextShowsTheCurrentHighByte) {
  SelectChip("X", BIT14_A, 0x3FFF, 0x200, {}, {0, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  c.chip().CALword = true;
  FillRom();
  op.answers = {MsgAnswer::No};
  c.calibration().CheckOscalValue();
  EXPECT_EQ(op.lastMessage(),
            "The OSCAL value should be in the form of a RETLW instruction [ 34xx ]\r\rCurrently [ 3Fxx ]\r\r"
            "Do you want this changed?");
}

TEST_F(FuseFixture, MissingCalibrationWordIsNeverRead) {
  SelectChip("X", BIT14_A, 0x3FFF, 0, {}, {0, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  c.chip().CALword = true;
  c.image().EepromBytes.assign(16, 0xFF);
  EXPECT_TRUE(c.calibration().CheckOscalValue());  // ROMsize 0
  c.chip().ROMsize = 0x200;
  EXPECT_TRUE(c.calibration().CheckOscalValue());  // no program words in the image
  EXPECT_TRUE(c.calibration().SetOscalFmValues(true));
  EXPECT_EQ(c.calibration().dialog().oscal, "FF");
  EXPECT_FALSE(c.calibration().SetCalibrationValues());
  EXPECT_TRUE(c.image().RomWords.empty());
  EXPECT_TRUE(op.messages.empty());

  link.SetActive(true);
  c.calibration().OscalButtClick();
  EXPECT_EQ(op.lastMessage(), "No OSCAL value in memory");
}

struct OscalDialogFixture : FuseFixture {
  void SetUp() override {
    SelectChip("12F675", BIT14_A, 0x3FFF, 0x400, {}, {0, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    c.chip().CALword = true;
    c.chip().BandGap = true;
    FillRom();
    lastWord() = 0x3480;
    c.image().FuseWords[1] = 0x31A4;
    link.SetActive(true);
  }
};

TEST_F(OscalDialogFixture, DialogIsLoadedFromTheImage) {
  EXPECT_TRUE(c.calibration().SetOscalFmValues(true));
  EXPECT_EQ(c.calibration().dialog().instruction, "34");
  EXPECT_EQ(c.calibration().dialog().oscal, "80");
  EXPECT_EQ(c.calibration().dialog().bandgap, "11");
  EXPECT_TRUE(c.calibration().dialog().bandgapVisible);

  c.chip().BandGap = false;
  c.image().FuseWords[1] = 0x01A4;
  c.calibration().SetOscalFmValues(false);
  EXPECT_EQ(c.calibration().dialog().bandgap, "11");  // hidden and left at its start value
  EXPECT_FALSE(c.calibration().dialog().bandgapVisible);
}

TEST_F(OscalDialogFixture, OkWithoutChangesStillWritesAndMarksChanged) {
  op.dialogResults = {{"oscal", true}};
  op.onDialog = [&](const std::string&) {
    bool closeWithOk = false;
    EXPECT_TRUE(c.calibration().OscalOkClick(closeWithOk));
    EXPECT_TRUE(closeWithOk);
  };
  c.calibration().OscalButtClick();
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(lastWord(), 0x3480);
  EXPECT_EQ(c.image().FuseWords[1], 0x31A4);
  EXPECT_TRUE(c.image().DataChanged);
}

TEST_F(OscalDialogFixture, BandgapEditChangesOnlyItsBits) {
  op.dialogResults = {{"oscal", true}};
  op.answers = {MsgAnswer::Yes};
  op.onDialog = [&](const std::string&) {
    c.calibration().dialog().bandgap = "01";
    bool closeWithOk = false;
    EXPECT_TRUE(c.calibration().OscalOkClick(closeWithOk));
    EXPECT_TRUE(closeWithOk);
  };
  c.calibration().OscalButtClick();
  EXPECT_EQ(op.lastMessage(), "You are about to insert the calibration data into the HEX file.\r\rContinue?");
  EXPECT_EQ(c.image().FuseWords[1], 0x11A4);
  EXPECT_TRUE(c.image().DataChanged);
}

TEST_F(OscalDialogFixture, NewOscalValueWrittenIntoTheLastWord) {
  c.calibration().dialog().instruction = "34";
  c.calibration().dialog().oscal = "5A";
  EXPECT_TRUE(c.calibration().SetCalibrationValues());
  EXPECT_EQ(lastWord(), 0x345A);
}

TEST_F(OscalDialogFixture, OkRules) {
  c.calibration().SetOscalFmValues(false);
  c.calibration().dialog().activatedOscal = c.calibration().dialog().oscal;
  c.calibration().dialog().activatedBandgap = c.calibration().dialog().bandgap;
  bool closeWithOk = true;

  c.calibration().dialog().oscal = "8";
  EXPECT_FALSE(c.calibration().OscalOkClick(closeWithOk));
  EXPECT_EQ(op.lastMessage(), "Invalid OSCAL value");
  EXPECT_EQ(op.messages.back().kind, MsgKind::Error);
  c.calibration().dialog().oscal = "8Z";  // pasted past the key filter
  EXPECT_FALSE(c.calibration().OscalOkClick(closeWithOk));
  EXPECT_EQ(op.lastMessage(), "Invalid OSCAL value");

  c.calibration().dialog().oscal = "80";
  c.calibration().dialog().bandgap = "1";
  EXPECT_FALSE(c.calibration().OscalOkClick(closeWithOk));
  EXPECT_EQ(op.lastMessage(), "Invalid BandGap value");

  c.calibration().dialog().bandgap = "11";
  c.calibration().dialog().oscal = "7f";
  op.answers = {MsgAnswer::No};
  EXPECT_TRUE(c.calibration().OscalOkClick(closeWithOk));
  EXPECT_FALSE(closeWithOk);
  EXPECT_EQ(c.calibration().dialog().oscal, "7F");
}

TEST_F(OscalDialogFixture, CancelledDialogChangesNothing) {
  c.image().DataChanged = false;
  c.calibration().OscalButtClick();  // closed with Cancel
  EXPECT_EQ(lastWord(), 0x3480);
  EXPECT_FALSE(c.image().DataChanged);
}

TEST_F(OscalDialogFixture, CalibButtonGuardsAndQuestions) {
  link.SetActive(false);
  c.calibration().OscalButtClick();
  EXPECT_EQ(op.lastMessage(), "COM port innactive, cannot execute selected function.");
  link.SetActive(true);

  // The instruction question cancelled ends the command.
  lastWord() = 0x3F80;
  op.answers = {MsgAnswer::Cancel};
  c.calibration().OscalButtClick();
  EXPECT_TRUE(op.dialogsShown.empty());

  lastWord() = 0x3480;
  c.app().AutoUpdateFiles = true;
  op.answers = {MsgAnswer::Cancel};
  c.calibration().OscalButtClick();
  EXPECT_EQ(op.lastMessage(),
            "Auto File Update is enabled.\r\rThe OSCAL data you change will not be programmed because all\r"
            "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?");
  EXPECT_TRUE(op.dialogsShown.empty());
  op.answers = {MsgAnswer::Yes};
  c.calibration().OscalButtClick();
  EXPECT_FALSE(c.app().AutoUpdateFiles);
  EXPECT_EQ(op.dialogsShown, std::vector<std::string>{"oscal"});
}

TEST_F(OscalDialogFixture, FailedWriteKeepsEarlierChangesMarked) {
  c.image().DataChanged = true;
  op.dialogResults = {{"oscal", true}};
  op.onDialog = [&](const std::string&) { c.image().RomWords.clear(); };
  c.calibration().OscalButtClick();
  EXPECT_TRUE(c.image().DataChanged);
}

TEST_F(OscalDialogFixture, ReadWithThePortGoneLeavesThePanelUsable) {
  link.SetActive(false);
  c.calibration().OscalReadButtClick();
  EXPECT_TRUE(c.calibration().dialog().panelEnabled);
  EXPECT_EQ(op.lastMessage(), "COM port innactive, cannot execute selected function.");
}

// ---- Insert styles (the check before programming runs against the board in
// calibration_board_test.cpp) ------------------------------------------------------

TEST_F(FuseFixture, CalibrationStyleMenuMarks) {
  struct Case {
    int style;
    bool prompt, original, useFile;
  } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {-1, false, false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.style);
    if (k.style >= 0) {
      c.calibration().CalStyleClick(k.style);
    } else {
      c.app().CalInsertStyle = k.style;
      c.calibration().SetCalInsertStyle();
    }
    EXPECT_EQ(c.app().CalInsertStyle, k.style);
    EXPECT_EQ(c.view()[Ctl::CalMessagePrompt1].checked, k.prompt);
    EXPECT_EQ(c.view()[Ctl::CalInsertOriginal1].checked, k.original);
    EXPECT_EQ(c.view()[Ctl::CalUseFile1].checked, k.useFile);
  }
}

// ---- Debug vector dialog ----------------------------------------------------------

TEST_F(FuseFixture, DebugVectorCloseComputesAndKeepsTheTarget) {
  EXPECT_EQ(c.debugVector().dialog().address, "0000");
  c.debugVector().dialog().address = "12";
  c.debugVector().DebugFormClose();
  EXPECT_EQ(c.debugVector().dialog().address, "0012");
  EXPECT_EQ(c.debugVector().dialog().bytes, (std::array<uint8_t, 3>{0xF0, 0x00, 0x09}));
  EXPECT_EQ(c.debugVector().dialog().display, "0x EF FO 00 09");
  // The next opening starts from the last target.
  c.debugVector().DebugFormClose();
  EXPECT_EQ(c.debugVector().dialog().address, "0012");
  c.debugVector().dialog().address = "";
  c.debugVector().DebugFormClose();
  EXPECT_EQ(c.debugVector().dialog().bytes, (std::array<uint8_t, 3>{0xF0, 0x00, 0x00}));
  EXPECT_EQ(c.debugVector().dialog().display, "0x EF FO 00 00");
}

}  // namespace
}  // namespace burnwell
