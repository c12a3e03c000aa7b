// The controller's image commands: Load, Merge, Refresh and the file set,
// Save and the save question, the code view and the code editor, with files
// on disk and a scripted operator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "image/hex_reader.h"
#include "presenters/controller.h"
#include "tests/image/test_chips.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_file_system.h"

namespace burnwell {
namespace {

namespace fs = std::filesystem;
using namespace burnwell::testing;
using Lines = std::vector<std::string>;

std::string Join(const Lines& lines, const char* eol = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + eol;
  return s;
}

struct ImageControl : ::testing::Test {
  std::string dir = MakeDir();
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  FaultyFileSystem files;
  Controller c{link, clock, op, FileLocations::InOneFolder(dir), files};

  static std::string MakeDir() {
    std::string pattern = (fs::temp_directory_path() / "bw-image-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }
  void SetUp() override { Select(Chip628A()); }
  void TearDown() override {
    fs::remove_all(dir);
  }
  void Select(const ChipDefinition& chip) {
    c.chip() = chip;
    c.view().chipEntries = {chip.ChipName};
    c.view().chipIndex = 0;
    c.files().ResetCodeMemory(false, true);
  }
  std::string Put(const std::string& name, const std::string& contents) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  std::string Put(const std::string& name, const Lines& lines) { return Put(name, Join(lines)); }
  std::string Read(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(path, s));
    return s;
  }
  // What a failed load must leave alone: the image, its files, the view and the editor.
  struct Snapshot {
    std::vector<uint16_t> rom;
    std::vector<uint8_t> eeprom;
    std::string id;
    std::vector<std::string> files, codeLines, romCells;
  };
  Snapshot Take() const {
    return {c.image().RomWords, c.image().EepromBytes, c.image().IdDigits, c.image().FileNames, c.view().codeLines,
            c.codeView().editor().romValues};
  }
  void ExpectUnchanged(const Snapshot& before) {
    EXPECT_EQ(c.image().RomWords, before.rom);
    EXPECT_EQ(c.image().EepromBytes, before.eeprom);
    EXPECT_EQ(c.image().IdDigits, before.id);
    EXPECT_EQ(c.image().FileNames, before.files);
    EXPECT_EQ(c.view().codeLines, before.codeLines);
    EXPECT_EQ(c.codeView().editor().romValues, before.romCells);
  }
};

const Lines kFileA = {Rec(0, 0, {0x04, 0x28, 0x34, 0x30}), Rec(0x4000, 0, {1, 0, 2, 0, 3, 0, 4, 0}),
                      Rec(0x400E, 0, {0x72, 0x3F}), Rec(0x4200, 0, {0x41, 0, 0x42, 0}), kEnd};
const Lines kFileB = {Rec(0, 0, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33}), Rec(0x4000, 0, {9, 0, 9, 0, 9, 0, 9, 0}),
                      Rec(0x400E, 0, {0x00, 0x00}), Rec(0x4202, 0, {0x55, 0}), kEnd};

TEST_F(ImageControl, LoadThroughTheDialogReplacesImageAndFileSet) {
  c.image().FileNames = {"/old/set.hex"};
  const std::string a = Put("a.hex", kFileA);
  op.openFiles = {a};
  c.files().LoadButtClick();
  ASSERT_EQ(op.openRequests.size(), 1u);
  EXPECT_EQ(op.openRequests[0].title, "Open HEX File");
  EXPECT_EQ(op.openRequests[0].filter, "Hex Files|*.hex|Object Files|*.obj|All Files|*.*");
  EXPECT_EQ(c.image().FileNames, Lines{a});
  ASSERT_EQ(c.image().RomWords.size(), 0x800u);
  EXPECT_EQ(c.image().RomWords[0], 0x2804);
  EXPECT_EQ(c.image().RomWords[1], 0x3034);
  EXPECT_EQ(c.image().RomWords[2], 0x3FFF);
  EXPECT_EQ(c.image().EepromBytes[1], 0x42);
  EXPECT_EQ(c.image().IdDigits, "1234");
  EXPECT_EQ(c.image().FuseWords[1], 0x3F72);
  EXPECT_EQ(c.app().WorkDir, dir + "/");
  EXPECT_EQ(c.view().codeLines.size(), 1 + 0x100u + 2 + 0x10u);
  EXPECT_EQ(c.view().codeScrollMax, static_cast<int>(c.view().codeLines.size()) - 16);
  EXPECT_EQ(c.view().statusText, "Ready");
  EXPECT_NE(c.view().caption.find("<a.hex>"), std::string::npos);
  EXPECT_EQ(c.codeView().editor().romValues.size(), 0x800u);
  EXPECT_FALSE(c.image().DataChanged);
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(ImageControl, CancelledDialogChangesNothing) {
  const std::string a = Put("a.hex", kFileA);
  ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
  c.image().FileNames = {a};
  const MemoryImage before = c.image();
  op.openFiles = {""};
  c.files().LoadButtClick();
  op.openFiles = {""};
  c.files().MergeButtClick();
  EXPECT_EQ(c.image().RomWords, before.RomWords);
  EXPECT_EQ(c.image().FileNames, before.FileNames);
  EXPECT_EQ(op.openRequests.size(), 2u);
  EXPECT_EQ(op.openRequests[1].title, "Merge HEX File");
}

TEST_F(ImageControl, LoadRefusedWithoutChipOrOnCancelOfTheSaveQuestion) {
  c.view().chipIndex = -1;
  c.files().LoadButtClick();
  c.files().MergeButtClick();
  EXPECT_EQ(op.messages.size(), 2u);
  EXPECT_EQ(op.lastMessage(), "Please select a processor");
  EXPECT_TRUE(op.openRequests.empty());
  EXPECT_FALSE(c.files().LoadMultipleHexFiles());  // no message either
  EXPECT_EQ(op.messages.size(), 2u);

  c.view().chipIndex = 0;
  c.image().DataChanged = true;
  op.answers = {MsgAnswer::Cancel};
  c.files().LoadButtClick();
  EXPECT_EQ(op.lastMessage(), "Data file has changed. Do you wish to save it?");
  EXPECT_EQ(op.messages.back().buttons, MsgButtons::YesNoCancel);
  EXPECT_TRUE(op.openRequests.empty());
}

// A file that fails is read whole before the image is touched: the work in
// memory stays; the message names the file and counts lines from 1.
TEST_F(ImageControl, FailedLoadsNameTheFileAndLeaveTheImageAsItWas) {
  Lines bad = kFileA;
  bad[1] += " ";
  std::string big;  // 10 MB of records, the last one broken
  {
    const std::string rec = Rec(0, 0, std::vector<int>(16, 0x12)) + "\r\n";
    while (big.size() < 10u * 1024 * 1024) big += rec;
    big += ":10000000\r\n";
  }
  const size_t bigLines = 10u * 1024 * 1024 / 45 + 1;
  std::string binary;
  for (int i = 0; i < 300000; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  const std::string badPath = dir + "/bad.hex";
  const std::string file = "\r\rFile: " + badPath;
  const std::string notHex = "\r\rThis is not an Intel HEX file: its lines must begin with \":\".";
  struct Case {
    const char* name;
    std::string contents;
    std::string message;
  } cases[] = {
      {"syntax", Join(bad), "Error in HEX file - line 2\r\r" + bad[1] + "\r\rInvalid character found in file" + file},
      {"odd fuse record", Join({Rec(0x400E, 0, {1, 2, 3}), kEnd}),
       "Error in HEX file - FUSE\r\rLine: 1\r\r" + Rec(0x400E, 0, {1, 2, 3}) + file},
      {"truncated file", Join(kFileA).substr(0, 30),
       "Error in HEX file - line 2\r\r:08400000\r\rInvalid line length" + file},
      {"a 1 MB line", std::string(1 << 20, '0'),
       "Error in HEX file - line 1\r\r" + std::string(40, '0') + "..." + notHex + file},
      {"a letter", "Dear customer,\r\nplease find attached\r\n",
       "Error in HEX file - line 1\r\rDear customer," + notHex + file},
      {"character above 127", Join({":020000000428D\xB2", kEnd}),
       "Error in HEX file - line 1\r\r:020000000428D\xB2\r\rInvalid character found in file" + file},
      {"a 10 MB file", big,
       "Error in HEX file - line " + std::to_string(bigLines + 1) + "\r\r:10000000\r\rInvalid line length" + file},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string a = Put("a.hex", kFileA);
    ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
    c.image().FileNames = {a};
    const Snapshot before = Take();
    ASSERT_FALSE(before.rom.empty());
    const std::string path = Put("bad.hex", k.contents);
    op.openFiles = {path};
    op.messages.clear();
    c.files().LoadButtClick();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_TRUE(op.messages[0].text == k.message) << op.messages[0].text.substr(0, 300);
    EXPECT_EQ(op.messages[0].kind, MsgKind::Error);
    ExpectUnchanged(before);
  }
  {  // binary garbage: not a HEX file, said plainly, and nothing lost
    const Snapshot before = Take();
    const std::string path = Put("bin.hex", binary);
    op.messages.clear();
    EXPECT_FALSE(c.files().DoLoadProcedure(false, path));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text.rfind("Error in HEX file - line 1\r\r", 0), 0u);
    EXPECT_NE(op.messages[0].text.find("This is not an Intel HEX file"), std::string::npos);
    ExpectUnchanged(before);
  }
  {  // a mistyped name in the dialog
    const Snapshot before = Take();
    op.openFiles = {dir + "/no-such.hex"};
    op.messages.clear();
    c.files().LoadButtClick();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "Error loading file\r\rThere is no such file: " + dir + "/no-such.hex");
    ExpectUnchanged(before);
  }
  {  // a file set whose second file fails: the image of the set stays
    const std::string a = Put("a.hex", kFileA);
    const std::string b = Put("b.hex", kFileB);
    c.image().FileNames = {a, b};
    ASSERT_TRUE(c.files().LoadMultipleHexFiles());
    const Snapshot before = Take();
    Put("b.hex", Join(bad));
    op.messages.clear();
    EXPECT_FALSE(c.files().LoadMultipleHexFiles());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].text.find("File: " + b), std::string::npos);
    ExpectUnchanged(before);
  }
}

TEST_F(ImageControl, CoreTypeQuestion) {
  Select(Chip16F54());
  const std::string a = Put("a.hex", {Rec(0, 0, {0x34, 0x28, 0x41, 0x0C}), kEnd});
  op.answers = {MsgAnswer::No};
  const Snapshot before = Take();
  EXPECT_FALSE(c.files().DoLoadProcedure(false, a));
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].text,
            "This data appears to be for a different core type\rand may not function with the selected device.\r\r"
            "Data will be truncated. Continue loading?");
  EXPECT_EQ(op.messages[0].buttons, MsgButtons::YesNo);
  ExpectUnchanged(before);  // No: as a failure, which loses nothing

  op.answers = {MsgAnswer::Yes};
  EXPECT_TRUE(c.files().DoLoadProcedure(false, a));
  EXPECT_EQ(op.messages.size(), 2u);
  EXPECT_EQ(c.image().RomWords[0], 0x0834);
  EXPECT_EQ(c.image().RomWords[1], 0x0C41);
}

TEST_F(ImageControl, FileSetOrderAndFailures) {
  const std::string a = Put("a.hex", kFileA);
  const std::string b = Put("b.hex", kFileB);
  c.image().FileNames = {b, a};
  ASSERT_TRUE(c.files().LoadMultipleHexFiles());
  EXPECT_EQ(c.image().RomWords[0], 0x1111);  // the earlier file wins
  EXPECT_EQ(c.image().RomWords[2], 0x3333);
  EXPECT_EQ(c.image().EepromBytes[0], 0x41);  // blank in b, filled from a
  EXPECT_EQ(c.image().EepromBytes[1], 0x55);
  EXPECT_EQ(c.image().IdDigits, "9999");     // ID and fuses from the first file
  EXPECT_EQ(c.image().FuseWords[1], 0x0000);
  EXPECT_EQ(c.image().FileNames, (Lines{b, a}));

  // A file of the set that has gone: nothing said, nothing of the image lost.
  c.image().FileNames = {a, dir + "/gone.hex"};
  const Snapshot before = Take();
  EXPECT_FALSE(c.files().LoadMultipleHexFiles());
  EXPECT_TRUE(op.messages.empty());
  ExpectUnchanged(before);

  c.image().FileNames.clear();
  EXPECT_TRUE(c.files().LoadMultipleHexFiles());  // an empty set: the image is untouched
  EXPECT_EQ(c.image().RomWords, before.rom);
}

// Files dropped on the window: a file of the set that has gone is named, and
// the image stays as it was.
TEST_F(ImageControl, DroppedSetNamesTheFileThatHasGone) {
  const std::string a = Put("a.hex", kFileA);
  c.image().FileNames = {a};
  ASSERT_TRUE(c.files().LoadMultipleHexFiles());
  const Snapshot before = Take();
  const std::string b = Put("b.hex", kFileB);
  op.messages.clear();
  c.files().FilesDropped({b, dir + "/gone.hex", a});
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].text, "Error loading file\r\rThere is no such file: " + dir + "/gone.hex");
  ExpectUnchanged(before);
  EXPECT_EQ(c.image().FileNames, (Lines{a}));
}

TEST_F(ImageControl, RefreshDoesNotAskAndReloadsFromDisk) {
  const std::string a = Put("a.hex", kFileA);
  c.image().FileNames = {a};
  ASSERT_TRUE(c.files().LoadMultipleHexFiles());
  c.image().DataChanged = true;
  Put("a.hex", kFileB);
  c.files().RefreshButtClick();
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(c.image().RomWords[0], 0x1111);
  EXPECT_FALSE(c.image().DataChanged);
}

TEST_F(ImageControl, MergeThroughTheDialog) {
  const std::string a = Put("a.hex", kFileA);
  const std::string b = Put("b.hex", kFileB);
  op.openFiles = {b};
  c.files().MergeButtClick();  // into an empty image: a plain load
  EXPECT_EQ(c.image().FileNames, Lines{b});
  EXPECT_EQ(op.openRequests[0].title, "Open HEX File");
  EXPECT_EQ(c.image().IdDigits, "9999");

  c.image().RomWords[5] = 0x1234;
  op.openFiles = {a};
  c.files().MergeButtClick();
  EXPECT_EQ(op.openRequests[1].title, "Merge HEX File");
  EXPECT_EQ(c.image().FileNames, (Lines{b, a}));
  EXPECT_EQ(c.image().RomWords[0], 0x1111);
  EXPECT_EQ(c.image().RomWords[5], 0x1234);
  EXPECT_EQ(c.image().IdDigits, "9999");
  EXPECT_EQ(c.image().EepromBytes[0], 0x41);
}

TEST_F(ImageControl, EepromOverrideChangesHowEepromIsRead) {
  const std::string a = Put("a.hex", {Rec(0x4200, 0, {0x41, 0, 0x42, 0}), Rec(0x4210, 0, {0x43, 0}), kEnd});
  c.image().FileNames = {a};
  ASSERT_TRUE(c.files().LoadMultipleHexFiles());
  EXPECT_EQ(c.image().EepromBytes[8], 0x43);
  c.app().EepromOverride = true;
  ASSERT_TRUE(c.files().LoadMultipleHexFiles());
  EXPECT_EQ(c.image().EepromBytes[4], 0x43);
  EXPECT_EQ(c.image().EepromBytes[8], 0xFF);
}

TEST_F(ImageControl, LineEndsOfEveryKind) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::ScriptedOperator::Printable(eol));
    const std::string a = Put("a.hex", Join(kFileA, eol));
    ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
    EXPECT_EQ(c.image().RomWords[1], 0x3034);
    EXPECT_EQ(c.image().FuseWords[1], 0x3F72);
  }
}

TEST_F(ImageControl, SaveWritesTheFileAndMakesItTheFileSet) {
  const std::string a = Put("a.hex", kFileA);
  ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
  c.image().DataChanged = true;
  const std::string out = dir + "/sub.hex";
  op.saveFiles = {out};
  c.files().SaveButtClick();
  ASSERT_EQ(op.saveRequests.size(), 1u);
  EXPECT_EQ(op.saveRequests[0].title, "Save HEX File");
  EXPECT_EQ(op.saveRequests[0].filter, "Hex Files|*.hex|Object Files|*.obj|All Files|*.*");
  EXPECT_TRUE(op.saveRequests[0].overwritePrompt);
  EXPECT_EQ(op.saveRequests[0].defaultExt, "hex");
  auto repeat = [](const std::string& t, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += t;
    return r;
  };
  Lines expected = {HexRecord("1000000004283430" + repeat("FF3F", 6))};
  for (unsigned r = 1; r < 4; ++r) expected.push_back(HexRecord("10" + HexN(r * 16, 4) + "00" + repeat("FF3F", 8)));
  expected.push_back(HexRecord("1042000041004200" + repeat("FF00", 6)));
  expected.push_back(":084000000100020003000400AE");
  expected.push_back(":02400E00723FFF");
  expected.push_back(":00000001FF");
  EXPECT_EQ(Read(out), Join(expected));
  EXPECT_EQ(c.image().FileNames, Lines{out});
  EXPECT_FALSE(c.image().DataChanged);
  EXPECT_EQ(c.app().WorkDir, dir + "/");
  EXPECT_EQ(c.view().statusText, "Program Ready");
  EXPECT_NE(c.view().caption.find("<sub.hex>"), std::string::npos);

  c.files().RefreshButtClick();  // the image is rebuilt from the saved file alone
  EXPECT_EQ(c.image().FileNames, Lines{out});
  EXPECT_EQ(c.image().RomWords[1], 0x3034);
}

TEST_F(ImageControl, FailedSaveKeepsTheOldFileAndTheState) {
  const std::string a = Put("a.hex", kFileA);
  ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
  c.image().FileNames = {a};
  c.image().DataChanged = true;
  const std::string existing = Put("existing.hex", "old contents\r\n");
  struct Case {
    const char* name;
    std::string path;
    bool inject;
    std::string id;
  } cases[] = {
      {"disk full", existing, true, "1234"},
      {"folder does not exist", dir + "/none/x.hex", false, "1234"},
      {"ID of two digits", existing, false, "12"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.image().IdDigits = k.id;
    if (k.inject) files.FailNextWrite();
    op.messages.clear();
    EXPECT_FALSE(c.files().SaveHexFile(k.path));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "A problem occurred while trying to save the HEX file");
    EXPECT_EQ(Read(existing), "old contents\r\n");
    EXPECT_EQ(c.image().FileNames, Lines{a});
    EXPECT_TRUE(c.image().DataChanged);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);  // no temporary left
}

TEST_F(ImageControl, SixteenBitSavePadsTheIdAndKeepsAllFuseWords) {
  Select(Chip18F452());
  ResetImageData(c.image(), c.chip(), true, true);
  c.image().IdDigits = "12";
  c.image().FuseWords[6] = 0xA00F;
  const std::string out = dir + "/o.hex";
  ASSERT_TRUE(c.files().SaveHexFile(out));
  EXPECT_EQ(c.image().IdDigits, "FFFFFF12");
  c.image().FileNames = {out};
  ASSERT_TRUE(c.files().LoadMultipleHexFiles());
  EXPECT_EQ(c.image().IdDigits, "FFFFFF12");
  EXPECT_EQ(c.image().FuseWords[6], 0xA00F);
}

TEST_F(ImageControl, SaveCommandGuards) {
  c.files().SaveButtClick();
  EXPECT_EQ(op.lastMessage(), "Nothing to save");
  EXPECT_TRUE(op.saveRequests.empty());
  c.files().ResetCodeMemory(true, true);
  op.saveFiles = {""};
  c.files().SaveButtClick();
  EXPECT_EQ(op.saveRequests.size(), 1u);
  EXPECT_EQ(c.view().statusText, "Program Ready");
  c.view().chipIndex = -1;
  c.files().SaveButtClick();
  EXPECT_EQ(op.lastMessage(), "Please select a processor");
}

TEST_F(ImageControl, SaveQuestion) {
  EXPECT_TRUE(c.files().FileSaveQuery(true));  // nothing changed: nothing asked
  EXPECT_TRUE(op.messages.empty());
  c.files().ResetCodeMemory(true, true);
  c.image().DataChanged = true;
  op.answers = {MsgAnswer::Cancel};
  EXPECT_FALSE(c.files().FileSaveQuery(true));
  EXPECT_TRUE(op.saveRequests.empty());
  op.answers = {MsgAnswer::No};
  EXPECT_TRUE(c.files().FileSaveQuery(false));
  EXPECT_EQ(op.messages.back().buttons, MsgButtons::YesNo);
  op.answers = {MsgAnswer::Yes};
  op.saveFiles = {""};  // the save dialog is cancelled: the work is not thrown away after all
  EXPECT_FALSE(c.files().FileSaveQuery(true));
  EXPECT_EQ(op.saveRequests.size(), 1u);
  EXPECT_TRUE(c.image().DataChanged);
  op.answers = {MsgAnswer::Yes};
  op.saveFiles = {""};  // the Yes/No form cannot stop its caller
  EXPECT_TRUE(c.files().FileSaveQuery(false));
  EXPECT_TRUE(c.image().DataChanged);
  op.answers = {MsgAnswer::Yes};
  op.saveFiles = {dir + "/q.hex"};
  EXPECT_TRUE(c.files().FileSaveQuery(false));
  EXPECT_FALSE(c.image().DataChanged);
  EXPECT_TRUE(fs::exists(dir + "/q.hex"));
}

TEST_F(ImageControl, ResetCodeMemorySelectsFirstOptionsAndClearsTheView) {
  c.fuses().selections().slot[3].entries = {"A", "B"};
  c.fuses().selections().slot[3].selected = 1;
  c.fuses().selections().slot[4].selected = -1;
  c.view().codeLines = {"x"};
  c.view().codeScrollMax = 5;
  c.view().codeScrollPos = 2;
  c.image().DataChanged = true;
  Select(Chip18F452());
  EXPECT_EQ(c.fuses().selections().slot[3].selected, 0);
  EXPECT_EQ(c.fuses().selections().slot[4].selected, -1);
  EXPECT_TRUE(c.view().codeLines.empty());
  EXPECT_EQ(c.view().codeScrollMax, 0);
  EXPECT_EQ(c.view().codeScrollPos, 0);
  EXPECT_EQ(c.image().IdDigits, "FFFFFFFF");
  EXPECT_EQ(c.image().IdMaxLength, 8);
  EXPECT_FALSE(c.image().DataChanged);
  c.files().SetProgrammingDataSize();
  EXPECT_EQ(c.image().RomExtent, 0);
}

TEST_F(ImageControl, CodeEditorOkStoresWhatWasTyped) {
  c.app().AutoUpdateFiles = false;
  const std::string a = Put("a.hex", kFileA);
  ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
  op.dialogResults = {{"code", true}};
  op.onDialog = [&](const std::string&) {
    EXPECT_EQ(c.codeView().editor().EditMask, 0x3FFF);
    ASSERT_EQ(c.codeView().editor().romValues.size(), 0x800u);
    EXPECT_EQ(c.codeView().editor().romValues[0], "2804");
    EXPECT_EQ(c.codeView().editor().eepromValues[1], "42");
    c.codeView().editor().romValues[2] = "4000";  // typed without Enter
    c.codeView().editor().romValues[3] = "";      // an empty cell gives 0
    c.codeView().editor().romValues[4] = "X?";    // unreadable: the word stays
    c.codeView().editor().eepromValues[0] = "7";
  };
  c.codeView().EditHEXCode1Click();
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(c.image().RomWords[2], 0x4000);
  EXPECT_EQ(c.image().RomWords[3], 0x0000);
  EXPECT_EQ(c.image().RomWords[4], 0x3FFF);
  EXPECT_EQ(c.image().EepromBytes[0], 0x07);
  EXPECT_EQ(c.view().codeLines[1].substr(0, 26), "0000: 2804 3034 4000 0000 ");
  // Typed cells are work to save.
  EXPECT_TRUE(c.image().DataChanged);

  c.image().DataChanged = false;
  op.dialogResults = {{"code", true}};
  op.onDialog = [](const std::string&) {};  // OK with nothing typed
  c.codeView().EditHEXCode1Click();
  EXPECT_FALSE(c.image().DataChanged);
}

TEST_F(ImageControl, SaveToANameWithoutExtensionAddsHex) {
  const std::string a = Put("a.hex", kFileA);
  ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
  fs::create_directories(dir + "/v1.2");
  const struct {
    std::string typed, written;
  } cases[] = {
      {dir + "/blink", dir + "/blink.hex"},
      {dir + "/v1.2/blink", dir + "/v1.2/blink.hex"},  // a dot in the folder is no extension
      {dir + "/blink.obj", dir + "/blink.obj"},
      {dir + "/blink.HEX", dir + "/blink.HEX"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    op.saveFiles = {k.typed};
    c.files().SaveButtClick();
    EXPECT_TRUE(fs::exists(k.written));
    EXPECT_EQ(c.image().FileNames, (Lines{k.written}));
    if (k.typed != k.written) {
      EXPECT_FALSE(fs::exists(k.typed));
    }
  }
}

TEST_F(ImageControl, CodeEditorCancelAndGuards) {
  c.codeView().EditHEXCode1Click();
  EXPECT_EQ(op.lastMessage(), "Nothing to edit");
  EXPECT_TRUE(op.dialogsShown.empty());

  const std::string a = Put("a.hex", kFileA);
  ASSERT_TRUE(c.files().DoLoadProcedure(false, a));
  const MemoryImage before = c.image();
  const Lines view = c.view().codeLines;
  op.answers = {MsgAnswer::No};
  op.onDialog = [&](const std::string&) { c.codeView().editor().romValues[0] = "0000"; };
  c.codeView().EditHEXCode1Click();  // closed with Cancel
  EXPECT_EQ(op.lastMessage(),
            "Auto File Update is enabled.\r\rAny ROM / EEPROM data you change will not be programmed because all\r"
            "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?");
  EXPECT_EQ(op.messages.back().kind, MsgKind::Information);
  EXPECT_TRUE(c.app().AutoUpdateFiles);
  EXPECT_EQ(c.image().RomWords, before.RomWords);
  EXPECT_EQ(c.view().codeLines, view);

  op.answers = {MsgAnswer::Yes};
  c.codeView().EditHEXCode1Click();
  EXPECT_FALSE(c.app().AutoUpdateFiles);
  EXPECT_FALSE(c.view()[Ctl::AutoUpdateFiles1].checked);
  EXPECT_EQ(op.dialogsShown.size(), 2u);
}

TEST_F(ImageControl, CodeEditorShowsTwelveBitWordsWithThreeDigits) {
  Select(Chip16F54());
  c.app().AutoUpdateFiles = false;
  c.files().ResetCodeMemory(true, true);
  c.image().RomWords[0] = 0x0C41;
  op.dialogResults = {{"code", true}};
  op.onDialog = [&](const std::string&) {
    EXPECT_EQ(c.codeView().editor().EditMask, 0x0FFF);
    EXPECT_EQ(c.codeView().editor().romValues[0], "C41");
    EXPECT_TRUE(c.codeView().editor().eepromValues.empty());
    c.codeView().editor().romValues[1] = "A5";
  };
  c.codeView().EditHEXCode1Click();
  EXPECT_EQ(c.image().RomWords[0], 0x0C41);
  EXPECT_EQ(c.image().RomWords[1], 0x00A5);
}

}  // namespace
}  // namespace burnwell
