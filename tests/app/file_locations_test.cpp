// Where the program's files live (production/file_locations.h): the decision on real
// temporary folders, and the controller in the per-user layout (settings in
// the user's configuration folder, the user's or the shipped chip list, the
// editor and Dev List writing the user's copies, first dialogs at home, and a
// failing list named by its file).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "production/file_locations.h"
#include "base/file_system.h"
#include "presenters/controller.h"
#include "tests/chips/chip_records.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::File;
using testing::Joined;
using testing::Named;
using testing::RecordSpec;
using testing::ScriptedOperator;
using testing::TempDir;
namespace fs = std::filesystem;

// A folder this process cannot write into for as long as the object lives:
// its mode bits, or (for root, whom those do not stop) a read-only bind mount
// over it. ok() is false when neither could be arranged.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::string& dir) : dir_(dir) {
    ::chmod(dir_.c_str(), 0555);
    if (::access(dir_.c_str(), W_OK) == 0 && ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      mounted_ = true;
      ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    }
  }
  ~UnwritableFolder() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    ::chmod(dir_.c_str(), 0755);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  bool ok() const { return ::access(dir_.c_str(), W_OK) != 0; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

const std::vector<std::string> kShippedChips = File({Named("16F84A"), Named("16F628A"), Named("12F675")});

// ---- The decision ---------------------------------------------------------------------

// A tree under a temporary folder: bin/ (the program's folder), share/burnwell/,
// home/, xdg/ and custom/ (a BURNWELL_HOME). In the table, paths are written
// relative to that root, "" for "none".
struct LocationCase {
  const char* name;
  bool listBeside;       // bin/chipinfo.cid
  bool listShared;       // share/burnwell/chipinfo.cid
  bool binUnwritable;
  const char* burnwellHome;   // BURNWELL_HOME
  const char* xdgConfigHome;  // XDG_CONFIG_HOME (a relative one is ignored)
  const char* userCopy;       // a user's chip list already there
  // Expected:
  bool perUser;
  const char* settings;
  const char* chipList;
  const char* dialogs;
  const char* shipped;  // the program data that came with the program (rules, sources)
};

const LocationCase kLocationCases[] = {
    {"build folder", true, false, false, "", "", "", false, "bin/pro.dat", "bin/chipinfo.cid", "bin/", "bin/"},
    {"build folder, XDG_CONFIG_HOME and a user copy are not looked at", true, false, false, "", "xdg",
     "xdg/burnwell/chipinfo.cid", false, "bin/pro.dat", "bin/chipinfo.cid", "bin/", "bin/"},
    {"writable folder without any list keeps to its folder", false, false, false, "", "", "", false, "bin/pro.dat",
     "bin/chipinfo.cid", "bin/", "bin/"},
    {"BURNWELL_HOME in a build folder", true, false, false, "custom", "", "", false, "custom/pro.dat",
     "custom/chipinfo.cid", "custom/", "bin/"},
    {"BURNWELL_HOME wins over an installed program", false, true, false, "custom", "xdg",
     "xdg/burnwell/chipinfo.cid", false, "custom/pro.dat", "custom/chipinfo.cid", "custom/", "share/burnwell/"},
    {"BURNWELL_HOME wins over an unwritable folder", true, false, true, "custom", "", "", false, "custom/pro.dat",
     "custom/chipinfo.cid", "custom/", "bin/"},
    {"installed, no user copy, XDG_CONFIG_HOME unset", false, true, false, "", "", "", true,
     "home/.config/burnwell/pro.dat", "share/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
    {"installed, user copy, XDG_CONFIG_HOME unset", false, true, false, "", "", "home/.config/burnwell/chipinfo.cid",
     true, "home/.config/burnwell/pro.dat", "home/.config/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
    {"installed, no user copy, XDG_CONFIG_HOME set", false, true, false, "", "xdg", "", true,
     "xdg/burnwell/pro.dat", "share/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
    {"installed, user copy, XDG_CONFIG_HOME set", false, true, false, "", "xdg", "xdg/burnwell/chipinfo.cid", true,
     "xdg/burnwell/pro.dat", "xdg/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
    {"installed, a copy under ~/.config is not the user's when XDG_CONFIG_HOME is set", false, true, false, "", "xdg",
     "home/.config/burnwell/chipinfo.cid", true, "xdg/burnwell/pro.dat", "share/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
    {"installed, a relative XDG_CONFIG_HOME is ignored", false, true, false, "", "relative/xdg", "", true,
     "home/.config/burnwell/pro.dat", "share/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
    {"installed and writable (root), list both beside and shared: the build folder rule", true, true, false, "", "",
     "", false, "bin/pro.dat", "bin/chipinfo.cid", "bin/", "bin/"},
    {"unwritable folder with the list beside it", true, false, true, "", "", "", true,
     "home/.config/burnwell/pro.dat", "bin/chipinfo.cid", "home/", "bin/"},
    {"unwritable folder with a user copy", true, false, true, "", "", "home/.config/burnwell/chipinfo.cid", true,
     "home/.config/burnwell/pro.dat", "home/.config/burnwell/chipinfo.cid", "home/", "bin/"},
    {"unwritable installed folder", false, true, true, "", "", "", true, "home/.config/burnwell/pro.dat",
     "share/burnwell/chipinfo.cid", "home/", "share/burnwell/"},
};

TEST(FileLocations, DecisionTable) {
  std::vector<std::string> skipped;
  for (const LocationCase& k : kLocationCases) {
    SCOPED_TRACE(k.name);
    TempDir tmp;
    const std::string root = tmp.str();
    for (const char* dir : {"bin", "share/burnwell", "home", "xdg", "custom"}) fs::create_directories(root + dir);
    const std::string list = Joined(kShippedChips);
    if (k.listBeside) tmp.write("bin/chipinfo.cid", list);
    if (k.listShared) tmp.write("share/burnwell/chipinfo.cid", list);
    if (*k.userCopy) {
      fs::create_directories(fs::path(root + k.userCopy).parent_path());
      tmp.write(k.userCopy, list);
    }
    std::optional<UnwritableFolder> unwritable;
    if (k.binUnwritable) {
      unwritable.emplace(root + "bin");
      if (!unwritable->ok()) {
        skipped.push_back(k.name);
        continue;
      }
    }

    // A table path under the root; "relative/..." is passed as written.
    auto rooted = [&](const std::string& p) {
      return p.empty() || p.rfind("relative/", 0) == 0 ? p : root + p;
    };
    LocationInputs in;
    in.programDir = root + "bin";
    in.burnwellHome = rooted(k.burnwellHome);
    in.xdgConfigHome = rooted(k.xdgConfigHome);
    in.home = root + "home";
    RealFileSystem files;
    const FileLocations where = DecideFileLocations(in, files);

    EXPECT_EQ(where.perUser, k.perUser);
    EXPECT_EQ(where.SettingsFile(), root + k.settings);
    EXPECT_EQ(where.ChipListToRead(files), root + k.chipList);
    EXPECT_EQ(where.dialogDir, root + k.dialogs);
    EXPECT_EQ(where.shippedDir, root + k.shipped);
    // The editor's copy is always the user's; in one folder that is the list itself.
    const std::string userFolder = fs::path(where.SettingsFile()).parent_path().string() + "/";
    EXPECT_EQ(where.UserChipList(), where.perUser ? userFolder + "chipinfo.cid" : root + k.chipList);
  }
  if (!skipped.empty())
    GTEST_SKIP() << skipped.size() << " unwritable-folder case(s): no way to make a folder unwritable here";
}

TEST(FileLocations, WithoutAnyHomeTheUsersFilesStayBesideTheProgram) {
  TempDir tmp;
  fs::create_directories(tmp.file("share/burnwell"));
  fs::create_directories(tmp.file("bin"));
  tmp.write("share/burnwell/chipinfo.cid", Joined(kShippedChips));
  LocationInputs in;
  in.programDir = tmp.file("bin");
  RealFileSystem files;
  const FileLocations where = DecideFileLocations(in, files);
  EXPECT_TRUE(where.perUser);
  EXPECT_EQ(where.userDir, tmp.file("bin") + "/");
  EXPECT_EQ(where.dialogDir, tmp.file("bin") + "/");
  EXPECT_EQ(where.ShippedChipList(), tmp.file("share/burnwell/chipinfo.cid"));
}

// ---- The controller, installed ------------------------------------------------------------

struct Installed : ::testing::Test {
  TempDir tmp;
  RealFileSystem files;
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  FileLocations where;
  std::string configDir, shipped, userCopy;

  void SetUp() override {
    fs::create_directories(tmp.file("usr/bin"));
    fs::create_directories(tmp.file("usr/share/burnwell"));
    fs::create_directories(tmp.file("home"));
    tmp.write("usr/share/burnwell/chipinfo.cid", Joined(kShippedChips));
    LocationInputs in;
    in.programDir = tmp.file("usr/bin");
    in.home = tmp.file("home");
    where = DecideFileLocations(in, files);
    ASSERT_TRUE(where.perUser);
    configDir = tmp.file("home/.config/burnwell") + "/";
    shipped = tmp.file("usr/share/burnwell/chipinfo.cid");
    userCopy = configDir + "chipinfo.cid";
  }
  void WriteUserCopy(const std::string& text) {
    fs::create_directories(configDir);
    ASSERT_TRUE(WriteFileAtomically(userCopy, text));
  }
  std::string Read(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(path, s)) << path;
    return s;
  }
};

TEST_F(Installed, FirstRunReadsTheShippedListOpensDialogsAtHomeAndWritesSettingsPerUser) {
  Controller c(link, clock, op, where, files);
  c.Start();
  c.Timer1Timer();  // start-up
  ASSERT_EQ(op.closeRequests, 0) << op.lastMessage();
  EXPECT_EQ(c.view().chipEntries, (std::vector<std::string>{"16F84A", "16F628A", "12F675"}));
  EXPECT_FALSE(fs::exists(configDir));  // nothing is written before it is needed

  c.chipList().ChipSelectChange(1);
  c.files().LoadButtClick();
  ASSERT_EQ(op.openRequests.size(), 1u);
  EXPECT_EQ(op.openRequests[0].directory, tmp.file("home") + "/");
  c.app().IdePath = "none";
  c.menus().Path1Click();
  ASSERT_EQ(op.openRequests.size(), 2u);
  EXPECT_EQ(op.openRequests[1].directory, tmp.file("home") + "/");

  const std::string before = Read(shipped);
  c.FormClose();
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(configDir + "pro.dat", lines));
  ASSERT_EQ(lines.size(), 16u);  // the same 16 lines as beside the program
  EXPECT_EQ(lines[2], "1");
  EXPECT_EQ(lines[3], "16F628A");
  EXPECT_FALSE(fs::exists(tmp.file("usr/bin/pro.dat")));
  EXPECT_EQ(Read(shipped), before);

  // The next run takes its settings from there.
  ScriptedOperator op2;
  Controller again(link, clock, op2, where, files);
  again.Start();
  again.Timer1Timer();
  EXPECT_EQ(again.chipList().ChipSelectText(), "16F628A");
}

TEST_F(Installed, TheEditorAndDevListWriteTheUsersCopies) {
  const std::string before = Read(shipped);
  Controller c(link, clock, op, where, files);
  c.Start();
  c.app().StartupPending = false;
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  op.dialogResults.push_back({"chipeditor", true});
  op.onDialog = [&](const std::string&) {
    c.chipList().ChipGridSelectCell(2);  // 16F628A off
    c.chipList().ChipGridDblClick();
    op.answers.push_back(MsgAnswer::Yes);
    c.chipList().ChipEditorCloseQuery();
  };
  c.chipList().Edit1Click();
  EXPECT_EQ(op.closeRequests, 0) << op.lastMessage();
  EXPECT_EQ(Read(shipped), before);  // the shipped list is never written
  EXPECT_NE(Read(userCopy).find("CHIPNAME=16F628A\r\nINCLUDE=N\r\n"), std::string::npos);
  EXPECT_EQ(c.view().chipEntries, (std::vector<std::string>{"16F84A", "12F675"}));  // reloaded from the copy

  // A second edit starts from the user's copy.
  op.dialogResults.push_back({"chipeditor", true});
  op.onDialog = [&](const std::string&) {
    EXPECT_EQ(c.chipList().editor().rows.at(1).included, "N");
    c.chipList().ChipGridSelectCell(1);  // 16F84A off as well
    c.chipList().ChipGridDblClick();
    op.answers.push_back(MsgAnswer::Yes);
    c.chipList().ChipEditorCloseQuery();
  };
  c.chipList().Edit1Click();
  EXPECT_EQ(c.view().chipEntries, (std::vector<std::string>{"12F675"}));

  c.chipList().DevList1Click();
  EXPECT_EQ(Read(configDir + "devlist.txt"), "12F675\r\n");
  EXPECT_EQ(op.messages.size(), 2u) << op.lastMessage();  // the two save questions only
}

TEST_F(Installed, AChipListThatFailsNamesItsFile) {
  const std::string hint =
      "\rThis is your own copy of the chip list: correct it, or remove it to use the shipped one.";
  auto bad = File({Named("16F84A")});
  bad[3] = "ERASEMODE=8";
  RecordSpec excluded = Named("16F84A");
  excluded.include = "N";
  struct Case {
    const char* name;
    bool userCopyThere;
    std::string userText;
    std::string shippedText;
    std::string message;
  } cases[] = {
      {"user copy with a syntax error", true, Joined(bad), Joined(kShippedChips),
       "Chip configuration file contains syntax errors.\r\r16F84A  Line 3  ERASEMODE=8\r\rFile: " + userCopy + hint},
      {"empty user copy", true, "", Joined(kShippedChips),
       "Chip configuration file is missing or contains no data\r\rFile: " + userCopy + hint},
      {"user copy without included chips", true, Joined(File({excluded})), Joined(kShippedChips),
       "Chip configuration file contains no chip information\r\rFile: " + userCopy + hint},
      {"shipped list with a syntax error", false, "", Joined(bad),
       "Chip configuration file contains syntax errors.\r\r16F84A  Line 3  ERASEMODE=8\r\rFile: " + shipped},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(configDir);
    if (k.userCopyThere) WriteUserCopy(k.userText);
    ASSERT_TRUE(WriteFileAtomically(shipped, k.shippedText));
    ScriptedOperator ops;
    Controller c(link, clock, ops, where, files);
    c.Start();
    c.Timer1Timer();  // start-up: the message, then the program ends
    EXPECT_EQ(ops.closeRequests, 1);
    ASSERT_EQ(ops.messages.size(), 1u);
    EXPECT_EQ(ops.messages[0].kind, MsgKind::Error);
    EXPECT_EQ(ops.messages[0].text, k.message);
  }
}

TEST_F(Installed, TheEditorRefusesAFailingUserCopyAndNamesIt) {
  Controller c(link, clock, op, where, files);
  c.Start();
  c.app().StartupPending = false;
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  auto bad = File({Named("16F84A")});
  bad[3] = "ERASEMODE=8";
  WriteUserCopy(Joined(bad));
  c.chipList().Edit1Click();
  EXPECT_TRUE(op.dialogsShown.empty());
  EXPECT_EQ(op.lastMessage(),
            "Chip configuration file contains syntax errors.\r\r16F84A  Line 3  ERASEMODE=8\r\r"
            "The chip list cannot be edited until this line is corrected.\r\rFile: " +
                userCopy +
                "\rThis is your own copy of the chip list: correct it, or remove it to use the shipped one.");
}

TEST_F(Installed, AChipListGoneBeforeTheEditorOpensIsNamed) {
  Controller c(link, clock, op, where, files);
  c.Start();
  c.app().StartupPending = false;
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  fs::remove(shipped);
  c.chipList().Edit1Click();
  EXPECT_EQ(op.lastMessage(), "chipinfo.cid file is missing\r\rFile: " + shipped);
  EXPECT_EQ(op.closeRequests, 1);
  EXPECT_FALSE(fs::exists(configDir));
}

TEST_F(Installed, AnUnwritableConfigFolderIsReportedAndNothingIsLost) {
  // A file where the configuration folder should be.
  fs::create_directories(tmp.file("home/.config"));
  tmp.write("home/.config/burnwell", "in the way");
  Controller c(link, clock, op, where, files);
  c.Start();
  c.Timer1Timer();
  ASSERT_EQ(op.closeRequests, 0);
  op.messages.clear();
  c.FormClose();
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].text.rfind("The settings could not be saved to " + configDir + "pro.dat\r\r", 0), 0u)
      << op.messages[0].text;
  c.chipList().DevList1Click();
  EXPECT_EQ(op.lastMessage().rfind("Could not write devlist.txt: ", 0), 0u);
  EXPECT_EQ(tmp.read("home/.config/burnwell"), "in the way");
}

}  // namespace
}  // namespace burnwell
