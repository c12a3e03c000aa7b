// Production mode in the window's controller: a job saved from the window's
// state opens locked, with its name and checksum in the caption, programs
// the virtual board, and is left only after asking; a bad job is shown and
// leaves the window as it was. The checksum follows loads and edits.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/protocol/board_e2e.h"

namespace burnwell::testing {
namespace {

const char* const kProgram =
    ":020000000428D2\n:080008008316860183123430D7\n:0A0010008600860A860B07285A3482\n:020FFE0080343D\n"
    ":08400000010002000A000B00A0\n:02400E00623F0F\n:10420000480065006C006C006F0000007E00A50097\n:00000001FF\n";

struct ProductionMode : BoardE2E {
  void SetUp() override {
    // The checksum rules lie beside the chip list the controller reads.
    std::filesystem::copy_file(std::filesystem::path(BURNWELL_CHIPINFO).parent_path() / "checksum-rules.csv",
                               dir.file("checksum-rules.csv"));
    BoardE2E::SetUp();
    Select("16F628A");
    InsertBlankChip();
    dir.write("prog.hex", kProgram);
    c().image().FileNames = {dir.file("prog.hex")};
    ASSERT_TRUE(c().files().LoadMultipleHexFiles());
  }
  bool Locked() {
    for (Ctl k : {Ctl::ChipSelect, Ctl::LoadButt, Ctl::MergeButt, Ctl::Load1, Ctl::Merge1, Ctl::EditHEXCode1,
                  Ctl::Edit1, Ctl::FuseButt, Ctl::FuseValue1, Ctl::SaveProductionJob1})
      if (c().view()[k].enabled) return false;
    return true;
  }
};

TEST_F(ProductionMode, TheChecksumFollowsLoadsAndEdits) {
  EXPECT_EQ(c().view().checksumText, "Checksum 0x83A4 (general rule)");
  EXPECT_NE(c().view().caption.find("<prog.hex>  Checksum 0x83A4 (general rule)"), std::string::npos)
      << c().view().caption;
  // An edit of a program word (0x0010, blank) moves the sum by the difference.
  c().image().RomWords[0x10] = 0x0000;
  c().codeView().CreateCodeData();
  EXPECT_EQ(c().view().checksumText, "Checksum 0x43A5 (general rule)");
  // A chip of a table at hand names the table.
  Select("16F877A");
  c().image().FileNames = {dir.file("prog.hex")};
  ASSERT_TRUE(c().files().LoadMultipleHexFiles());
  EXPECT_EQ(c().view().checksumText.substr(0, 11), "Checksum 0x");
  EXPECT_EQ(c().view().checksumText.substr(15), " (DS39589 TABLE 5-1)");
  EXPECT_NE(c().view().caption.find("Checksum 0x"), std::string::npos) << c().view().caption;
}

TEST_F(ProductionMode, AJobOpensLockedAndProgramsTheBoard) {
  ASSERT_TRUE(c().production().SaveProductionJob(dir.file("Widget.bwjob")));
  c().files().ResetCodeMemory(false, true);
  ASSERT_TRUE(c().production().OpenJobFile(dir.file("Widget.bwjob"))) << op().lastMessage();
  ASSERT_TRUE(c().production().job().has_value());
  EXPECT_EQ(c().production().job()->job.name, "Widget");
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(c().view()[Ctl::CloseProductionJob1].enabled);
  EXPECT_NE(c().view().caption.find(" Job <Widget>  Checksum 0x83A4 (general rule)"), std::string::npos)
      << c().view().caption;

  Run(&BoardCommandsPresenter::ProgButtClick);
  EXPECT_EQ(Kind(), "done") << rig().transcript();
  EXPECT_EQ(board().Chip().rom[0] & 0x3FFF, 0x2804);
  // The engine going idle enables the panel again, but not what the job fixes.
  EXPECT_TRUE(Locked());

  // Leaving asks; No stays in production mode, Yes leaves it.
  op().answers = {MsgAnswer::No, MsgAnswer::Yes};
  c().production().CloseProductionJob1Click();
  EXPECT_TRUE(c().production().job().has_value());
  c().production().CloseProductionJob1Click();
  EXPECT_FALSE(c().production().job().has_value());
  EXPECT_FALSE(Locked());
  EXPECT_EQ(c().view().caption.find("Job"), std::string::npos) << c().view().caption;
}

TEST_F(ProductionMode, ABadJobIsShownAndChangesNothing) {
  ASSERT_TRUE(c().production().SaveProductionJob(dir.file("w.bwjob")));
  std::string text = dir.read("w.bwjob");
  text.replace(text.find(":020000000428D2"), 15, ":020000000429D1");
  dir.write("bad.bwjob", text);
  EXPECT_FALSE(c().production().OpenJobFile(dir.file("bad.bwjob")));
  EXPECT_FALSE(c().production().job().has_value());
  EXPECT_FALSE(Locked());
  EXPECT_EQ(op().lastMessage().rfind(dir.file("bad.bwjob") + ": hex[0].sha256: does not match the content of prog.hex",
                                     0),
            0u)
      << op().lastMessage();
}

}  // namespace
}  // namespace burnwell::testing
