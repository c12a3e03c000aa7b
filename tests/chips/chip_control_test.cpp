// The controller's chip file load, chip selection, socket picture, chip list
// editor and device list, against a chip file in a scratch program folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/file_io.h"
#include "presenters/controller.h"
#include "tests/chips/chip_records.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_file_system.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::FaultyFileSystem;
using testing::File;
using testing::Joined;
using testing::Named;
using testing::RecordSpec;
using testing::ScriptedOperator;

std::string MakeScratchDir() {
  std::string pattern = ::testing::TempDir() + "/burnwell-chips-XXXXXX";
  char* dir = ::mkdtemp(pattern.data());
  return dir ? std::string(dir) : std::string();
}

// Records of every kind the selection treats differently.
std::vector<RecordSpec> Chips() {
  RecordSpec f84 = Named("16F84A");
  RecordSpec f629 = Named("12F629");
  f629.socket = "8PIN";
  f629.core = "BIT14_E";
  f629.cal = "Y";
  f629.bandgap = "Y";
  f629.fuseBlank = "31FF";
  RecordSpec f452 = Named("18F452");
  f452.socket = "40PIN";
  f452.core = "BIT16_A";
  f452.cal = "Y";  // a 16-bit core never enables the calibration button
  f452.fuseBlank = "27000F0F01000085C00FE00F400F";
  f452.lists = {"LIST1 FUSE1 \"Oscillator\" \"RC\"=FFFF \"HS\"=FAFF", "LIST2 FUSE4 \"LVP\" \"On\"=FFFF \"Off\"=FFFB",
                "LIST3 FUSE2 \"WDT\" \"On\"=FFFF \"Off\"=FEFF"};
  RecordSpec f10 = Named("10F200");
  f10.socket = "0PIN";
  f10.core = "BIT14_H";
  f10.icspOnly = "Y";
  f10.fuseBlank = "0FFF";
  f10.lists = {"LIST1 FUSE1 \"WDT\" \"On\"=0FFF \"Off\"=0FFB"};
  RecordSpec f57 = Named("16F57");
  f57.socket = "28WPIN";
  f57.core = "BIT12_A";
  f57.fuseBlank = "0FFF";
  RecordSpec otp = Named("12C508A");
  otp.flash = "N";
  otp.socket = "8PIN";
  otp.core = "BIT14_H";
  otp.cal = "Y";
  otp.fuseBlank = "0FFF";
  RecordSpec f688 = Named("16F688");
  f688.socket = "14PIN";
  f688.core = "BIT14_G";
  return {f84, f629, f452, f10, f57, otp, f688};
}

struct ChipControl : ::testing::Test {
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  FaultyFileSystem files;
  std::string dir = MakeScratchDir();
  Controller c{link, clock, op, FileLocations::InOneFolder(dir), files};
  std::string path = dir + "/chipinfo.cid";

  void Write(const std::string& text) { ASSERT_TRUE(WriteFileAtomically(path, text)); }
  void WriteChips(const std::vector<RecordSpec>& records) { Write(Joined(File(records))); }
  std::string Contents() {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(path, s));
    return s;
  }
  int Index(const std::string& name) {
    const int i = c.chipList().FindChipCBText(name);
    EXPECT_NE(i, -1) << name;
    return i;
  }
  // The selection steps alone (PreSelectChip adds the image reset and caption).
  void Select(const std::string& name) {
    c.view().chipIndex = Index(name);
    c.chipList().SelectTheChip();
  }
  void LoadChips() {
    WriteChips(Chips());
    ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
    c.app().StartupPending = false;
  }
};

// ---- Loading ---------------------------------------------------------------------------

TEST_F(ChipControl, LoadFillsTheSelectorAndEmptiesTheProgramWords) {
  auto lines = File(Chips());
  lines[0] = "chip name = 16f84a";
  Write(Joined(lines, "\n"));
  c.image().RomWords = {1, 2, 3};
  EXPECT_TRUE(c.chipList().CheckAndLoadChipData());
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(c.view().chipEntries,
            (std::vector<std::string>{"16F84A", "12F629", "18F452", "10F200", "16F57", "12C508A", "16F688"}));
  EXPECT_EQ(c.view().chipIndex, -1);
  EXPECT_EQ(c.chipList().catalogue().Lines()[0], "CHIPNAME=16F84A");
  EXPECT_TRUE(c.image().RomWords.empty());
  EXPECT_NE(op.changes & kAreaChips, 0u);
}

TEST_F(ChipControl, FlashOnlyBoardsListNoOneTimeChips) {
  WriteChips(Chips());
  c.app().BoardModel = 5;
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  EXPECT_EQ(c.chipList().FindChipCBText("12C508A"), -1);
  EXPECT_EQ(c.view().chipEntries.size(), 6u);
}

TEST_F(ChipControl, LoadFailuresShowTheirMessage) {
  struct Case {
    const char* name;
    std::string text;  // "-" : no file at all
    std::string message;
  };
  RecordSpec off = Named("X");
  off.include = "N";
  auto bad = File(Chips());
  bad[21 + 2] = "Socket Image = 20pin";
  const Case cases[] = {
      {"missing", "-", "Chip configuration file is missing or contains no data"},
      {"empty", "", "Chip configuration file is missing or contains no data"},
      {"no chips", Joined(File({off})), "Chip configuration file contains no chip information"},
      {"syntax", Joined(bad),
       "Chip configuration file contains syntax errors.\r\r12F629  Line 23  SOCKETIMAGE=20PIN"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ::unlink(path.c_str());
    if (k.text != "-") Write(k.text);
    op.messages.clear();
    EXPECT_FALSE(c.chipList().CheckAndLoadChipData());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].kind, MsgKind::Error);
    EXPECT_EQ(op.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(op.messages[0].text, k.message);
    EXPECT_TRUE(c.view().chipEntries.empty());
  }
}

// A load that fails after one that succeeded must not leave entries that
// point into the new, different lines.
TEST_F(ChipControl, FailedReloadLeavesNothingToSelect) {
  LoadChips();
  Select("18F452");
  ASSERT_EQ(c.chip().ChipName, "18F452");
  auto reordered = File({Named("OTHER"), Named("ZZZ")});
  reordered[30] = "CHIPID=XYZ";
  Write(Joined(reordered));
  c.app().BoardModel = 2;
  EXPECT_FALSE(c.chipList().CheckAndLoadChipData());
  EXPECT_TRUE(c.view().chipEntries.empty());
  EXPECT_EQ(c.view().chipIndex, -1);
  EXPECT_FALSE(c.chipList().IsChipSelected());
  EXPECT_EQ(op.lastMessage(), "Please select a processor");
}

// ---- Selection ---------------------------------------------------------------------------

TEST_F(ChipControl, SelectionReadsTheRecordAndFillsTheFuseSlots) {
  LoadChips();
  Select("18F452");
  EXPECT_EQ(c.chip().ChipName, "18F452");
  EXPECT_EQ(c.chip().ROMblank, 0xFFFF);
  EXPECT_EQ(c.chip().ChipFlags, 5);
  EXPECT_EQ(c.chip().FuseCount, 7);
  EXPECT_EQ(c.chip().FUSEblank[1], 0x2700);
  EXPECT_EQ(c.image().IdMaxLength, 8);
  EXPECT_TRUE(c.fuses().selections().idVisible);
  EXPECT_FALSE(c.view()[Ctl::OscalButt].enabled);
  EXPECT_FALSE(c.view()[Ctl::Oscal1].enabled);
  EXPECT_TRUE(c.view()[Ctl::DebugRead1].enabled);
  EXPECT_TRUE(c.view()[Ctl::DebugWrite1].enabled);
  for (Ctl k : {Ctl::SaveButt, Ctl::ReadButt, Ctl::VerfButt, Ctl::Save1, Ctl::Read1, Ctl::Verify1, Ctl::FuseButt,
                Ctl::FlyWindow1})
    EXPECT_TRUE(c.view()[k].enabled) << static_cast<int>(k);

  const FuseSlot& s2 = c.fuses().selections().slot[2];
  EXPECT_EQ(s2.caption, "LVP");
  EXPECT_TRUE(s2.visible);
  EXPECT_EQ(s2.selected, 0);
  EXPECT_EQ(s2.entries, (std::vector<std::string>{"On" + std::string(40, ' ') + "FFFF",
                                                  "Off" + std::string(40, ' ') + "FFFB"}));
  EXPECT_EQ(c.chip().ListFuse[1], 1);
  EXPECT_EQ(c.chip().ListFuse[2], 4);
  EXPECT_EQ(c.chip().ListFuse[3], 2);

  // The next chip has one list: slots 2..34 of the previous one are emptied.
  Select("10F200");
  EXPECT_EQ(c.fuses().selections().slot[1].caption, "WDT");
  for (size_t n = 2; n <= 34; ++n) {
    EXPECT_EQ(c.fuses().selections().slot[n].caption, "") << n;
    EXPECT_FALSE(c.fuses().selections().slot[n].visible) << n;
    EXPECT_TRUE(c.fuses().selections().slot[n].entries.empty()) << n;
    EXPECT_EQ(c.chip().ListFuse[n], -1) << n;
  }
  EXPECT_FALSE(c.view()[Ctl::DebugRead1].enabled);
  EXPECT_EQ(c.image().IdMaxLength, 4);
}

TEST_F(ChipControl, CalibrationButtonAndIdEditFollowTheCoreType) {
  LoadChips();
  struct Case {
    const char* chip;
    bool cal;
    bool idShown;
    bool idAfterRom;
  } cases[] = {{"12F629", true, true, false},   {"16F84A", false, true, false}, {"18F452", false, true, false},
               {"16F57", false, false, true},   {"12C508A", true, true, false}, {"16F688", false, true, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.chip);
    Select(k.chip);
    EXPECT_EQ(c.view()[Ctl::OscalButt].enabled, k.cal);
    EXPECT_EQ(c.view()[Ctl::Oscal1].enabled, k.cal);
    EXPECT_EQ(c.fuses().selections().idVisible, k.idShown);
    EXPECT_EQ(c.chip().IDafterROM, k.idAfterRom);
  }
}

TEST_F(ChipControl, IcspOnlyChipTellsTheUserButNotDuringStartUp) {
  WriteChips(Chips());
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  ASSERT_TRUE(c.app().StartupPending);
  Select("10F200");
  EXPECT_FALSE(op.saw("This chip requires ICSP Mode to be enabled."));

  c.app().StartupPending = false;
  Select("10F200");
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].kind, MsgKind::Information);
  EXPECT_EQ(op.messages[0].text, "This chip requires ICSP Mode to be enabled.");
}

TEST_F(ChipControl, EverySelectionStartsWithIcspModeOff) {
  LoadChips();
  Select("16F84A");
  c.app().IcspMode = true;
  c.view()[Ctl::ICSPMode1].checked = true;
  c.view().icspLabel = "ICSP";
  Select("12F629");
  EXPECT_FALSE(c.app().IcspMode);
  EXPECT_FALSE(c.view()[Ctl::ICSPMode1].checked);
  EXPECT_EQ(c.view().icspLabel, "");
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(ChipControl, ChipSelectChangeSelectsAndSaysReady) {
  LoadChips();
  c.app().CaptionPrefix = "USB R340-S v201106 ";
  c.view().statusText = "Busy";
  c.chipList().ChipSelectChange(Index("16F688"));
  EXPECT_EQ(c.chip().ChipName, "16F688");
  EXPECT_EQ(c.view().statusText, "Ready");
  EXPECT_EQ(c.view().caption.rfind("USB R340-S v201106 ", 0), 0u);
  EXPECT_EQ(c.view().socketPicture, "pin1411");
  c.chipList().ChipSelectChange(99);
  EXPECT_EQ(c.view().chipIndex, -1);
}

TEST_F(ChipControl, ASelectionWithoutItsRecordSelectsNothing) {
  LoadChips();
  const std::vector<std::string> first(c.chipList().catalogue().Lines().begin(), c.chipList().catalogue().Lines().begin() + 30);
  c.chipList().catalogue().Load(first, c.app().BoardModel);  // the list changed underneath: no record 2
  c.view().chipIndex = 2;
  c.chipList().SelectTheChip();
  EXPECT_EQ(c.view().chipIndex, -1);
  EXPECT_EQ(c.view().socketPicture, "sockets");
}

TEST_F(ChipControl, FindChipCBTextDropsPicAndComparesExactly) {
  LoadChips();
  EXPECT_EQ(c.chipList().FindChipCBText("PIC16F84A"), 0);
  EXPECT_EQ(c.chipList().FindChipCBText("16F84A"), 0);
  EXPECT_EQ(c.chipList().FindChipCBText("pic16f84a"), -1);
  EXPECT_EQ(c.chipList().FindChipCBText("16F84"), -1);
  EXPECT_EQ(c.chipList().FindChipCBText("PIC"), -1);
}

TEST_F(ChipControl, SocketPictureFollowsImageIcspModeAndModel) {
  LoadChips();
  c.chipList().DrawTheSocket();
  EXPECT_EQ(c.view().socketPicture, "sockets");
  c.app().BoardModel = 1;
  Select("12F629");
  EXPECT_EQ(c.view().socketPicture, "pin811");
  c.app().BoardModel = 3;
  c.chipList().DrawTheSocket();
  EXPECT_EQ(c.view().socketPicture, "pin813");
  c.app().IcspMode = true;
  c.app().BoardModel = 0;
  c.chipList().DrawTheSocket();
  EXPECT_EQ(c.view().socketPicture, "icsp128");
  c.app().IcspMode = false;
  c.app().BoardModel = 2;
  c.app().StartupPending = true;  // keep the ICSP message out of this test
  Select("10F200");
  EXPECT_EQ(c.view().socketPicture, "icsp");
  c.chipList().DrawBlankSocket();
  EXPECT_EQ(c.view().socketPicture, "sockets");
  EXPECT_NE(op.changes & kAreaSocket, 0u);
}

// ---- Chip list editor ------------------------------------------------------------------------

struct ChipEditor : ChipControl {
  // What the user does while the editor is open.
  std::function<void()> user;
  void SetUp() override {
    op.onDialog = [this](const std::string& name) {
      if (name == "chipeditor" && user) user();
    };
  }
};

TEST_F(ChipEditor, DoubleClickFlipsTheRememberedRowOnce) {
  LoadChips();
  user = [this] {
    EXPECT_EQ(c.chipList().editor().rows.size(), 7u);
    EXPECT_EQ(c.chipList().editor().selectedRow, -1);
    c.chipList().ChipGridDblClick();  // nothing selected yet
    EXPECT_FALSE(c.chipList().editor().changed);
    c.chipList().ChipGridSelectCell(2);
    c.chipList().ChipGridDblClick();
    EXPECT_EQ(c.chipList().editor().rows[1].included, "N");
    EXPECT_EQ(c.chipList().editor().selectedRow, -1);
    c.chipList().ChipGridDblClick();  // no new selection: no second flip
    EXPECT_EQ(c.chipList().editor().rows[1].included, "N");
    c.chipList().ChipGridSelectCell(2);
    c.chipList().ChipGridDblClick();
    EXPECT_EQ(c.chipList().editor().rows[1].included, "Y");
    c.chipList().ChipGridSelectCell(0);  // the header row
    EXPECT_EQ(c.chipList().editor().selectedRow, -1);
    EXPECT_TRUE(c.chipList().editor().changed);
    op.answers.push_back(MsgAnswer::No);
    c.chipList().ChipEditorCloseQuery();
  };
  c.chipList().Edit1Click();
  EXPECT_EQ(op.dialogsShown, (std::vector<std::string>{"chipeditor"}));
  EXPECT_EQ(op.lastMessage(), "Chip list has changed.\r\rSave changes?");
}

TEST_F(ChipEditor, AnsweringNoLeavesTheFileByteForByte) {
  auto lines = File(Chips());
  lines[1] = "include = y";
  const std::string original = Joined(lines, "\n").substr(0, Joined(lines, "\n").size() - 1);
  Write(original);
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  c.view().chipIndex = 2;
  user = [this] {
    c.chipList().ChipGridSelectCell(1);
    c.chipList().ChipGridDblClick();
    op.answers.push_back(MsgAnswer::No);
    c.chipList().ChipEditorCloseQuery();
  };
  c.chipList().Edit1Click();
  EXPECT_EQ(Contents(), original);
  EXPECT_EQ(c.view().chipIndex, 2);  // nothing reloaded
  EXPECT_EQ(c.view().statusText, "Ready");
  EXPECT_EQ(op.closeRequests, 0);
}

TEST_F(ChipEditor, AnsweringYesRewritesOnlyTheIncludeLinesAndReloads) {
  auto lines = File(Chips());
  lines[22] = "Include = Y";  // 12F629, written with blanks
  Write(Joined(lines, "\n"));
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  c.view().chipIndex = 0;
  c.view().socketPicture = "pin18";
  user = [this] {
    c.chipList().ChipGridSelectCell(2);
    c.chipList().ChipGridDblClick();
    op.answers.push_back(MsgAnswer::Yes);
    c.chipList().ChipEditorCloseQuery();
  };
  c.chipList().Edit1Click();
  auto expected = lines;
  expected[22] = "INCLUDE=N";
  EXPECT_EQ(Contents(), Joined(expected, "\r\n"));
  EXPECT_EQ(c.view().chipIndex, -1);
  EXPECT_EQ(c.view().socketPicture, "sockets");
  EXPECT_EQ(c.chipList().FindChipCBText("12F629"), -1);
  EXPECT_EQ(c.view().chipEntries.size(), 6u);
  EXPECT_EQ(c.view().statusText, "Ready");
  EXPECT_EQ(op.closeRequests, 0);
}

TEST_F(ChipEditor, SavingEveryChipOffEndsTheProgram) {
  WriteChips({Named("ONLY")});
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  user = [this] {
    c.chipList().ChipGridSelectCell(1);
    c.chipList().ChipGridDblClick();
    op.answers.push_back(MsgAnswer::Yes);
    c.chipList().ChipEditorCloseQuery();
  };
  c.chipList().Edit1Click();
  EXPECT_EQ(op.lastMessage(), "Chip configuration file contains no chip information");
  EXPECT_EQ(op.closeRequests, 1);
}

TEST_F(ChipEditor, AMissingFileEndsTheProgram) {
  c.chipList().Edit1Click();
  EXPECT_EQ(op.lastMessage(), "chipinfo.cid file is missing");
  EXPECT_EQ(op.messages[0].kind, MsgKind::Error);
  EXPECT_EQ(op.closeRequests, 1);
  EXPECT_TRUE(op.dialogsShown.empty());
}

TEST_F(ChipEditor, AFailedWriteKeepsFileAndChipList) {
  LoadChips();
  const std::string before = Contents();
  c.view().chipIndex = 1;
  user = [this] {
    c.chipList().ChipGridSelectCell(1);
    c.chipList().ChipGridDblClick();
    op.answers.push_back(MsgAnswer::Yes);
    c.chipList().ChipEditorCloseQuery();
    files.FailNextWrite();
  };
  c.chipList().Edit1Click();
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(op.lastMessage().rfind("Could not save chipinfo.cid: ", 0), 0u);
  EXPECT_EQ(c.view().chipIndex, 1);
  EXPECT_EQ(op.closeRequests, 0);
}

TEST_F(ChipEditor, AFileThatFailsTheCheckIsNotEdited) {
  LoadChips();
  auto lines = File(Chips());
  lines[3] = "ERASEMODE=8";
  Write(Joined(lines));
  const std::string before = Contents();
  c.chipList().Edit1Click();
  EXPECT_TRUE(op.dialogsShown.empty());
  EXPECT_EQ(op.lastMessage(),
            "Chip configuration file contains syntax errors.\r\r16F84A  Line 3  ERASEMODE=8\r\r"
            "The chip list cannot be edited until this line is corrected.");
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(op.closeRequests, 0);
}

// ---- Device list -----------------------------------------------------------------------------

TEST_F(ChipControl, DevListWritesTheSelectorEntriesIntoTheWorkingFolder) {
  LoadChips();
  const std::string work = dir + "/work/";
  std::filesystem::create_directories(work);
  ASSERT_TRUE(WriteFileAtomically(work + "devlist.txt", "old contents\n"));
  const auto processFolder = std::filesystem::current_path();
  c.app().WorkDir = work;
  c.files().SetTheCurrentDirectory();  // the working folder becomes current, as data
  c.chipList().DevList1Click();
  std::string text;
  EXPECT_TRUE(ReadWholeFile(work + "devlist.txt", text));
  EXPECT_EQ(text, "16F84A\r\n12F629\r\n18F452\r\n10F200\r\n16F57\r\n12C508A\r\n16F688\r\n");
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(std::filesystem::current_path(), processFolder);
}

}  // namespace
}  // namespace burnwell
