// Every file the program writes (pro.dat, a saved HEX file, chipinfo.cid from
// the chip list editor, devlist.txt) survives a failed write: the old file
// stays byte for byte, no temporary file is left, and the user is told.
// Failures: a write error injected through the file system the controller is
// given, a full disk (a small tmpfs, when this process may mount one) and a
// folder that is not there. Both layouts: every file in one folder, and the
// per-user layout, where the program's files are the user's.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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
namespace fs = std::filesystem;

std::string Source(const std::string& rel) { return std::string(std::getenv("BURNWELL_SOURCE_DIR")) + "/" + rel; }

// A folder on a 256 KB tmpfs that is filled up once the old files are in place.
class FullDisk {
 public:
  explicit FullDisk(const std::string& dir) : dir_(dir) {
    fs::create_directories(dir_);
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  void fill() {
    std::ofstream f(dir_ + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 1000 && f; ++i) f.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

enum class Failure { Injected, FullDisk };
enum class Layout { OneFolder, PerUser };

struct Writer {
  const char* name;
  const char* file;  // the file it writes, in the folder under test
  // Runs the command that writes the file; the controller's folder for its
  // own files (and the current folder) is `dir`.
  std::function<void(Controller&, ScriptedOperator&, const std::string& dir)> write;
  const char* message;  // the start of the message that reports the failure
};

std::vector<std::string> ShippedLines() {
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadTextLines(Source("resources/chipinfo.cid"), lines));
  return lines;
}

void SelectChip(Controller& c, const std::string& name) {
  ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
  const int i = c.chipList().FindChipCBText(name);
  ASSERT_GE(i, 0);
  c.view().chipIndex = i;
  c.chipList().PreSelectChip();
}

const Writer kWriters[] = {
    {"settings", "pro.dat",
     [](Controller& c, ScriptedOperator&, const std::string&) {
       c.startup().SettingsApplied = true;
       c.app().IdePath = "/changed/ide";
       c.FormClose();
     },
     "The settings could not be saved"},
    {"hex", "saved.hex",
     [](Controller& c, ScriptedOperator&, const std::string& dir) {
       SelectChip(c, "16F628A");
       c.files().ResetCodeMemory(true, true);
       c.image().RomWords[0] = 0x2805;
       c.files().SetProgrammingDataSize();
       c.files().SaveHexFile(dir + "saved.hex");
     },
     "A problem occurred while trying to save the HEX file"},
    {"chip list", "chipinfo.cid",
     [](Controller& c, ScriptedOperator& op, const std::string&) {
       op.dialogResults.push_back({"chipeditor", true});
       op.onDialog = [&c, &op](const std::string&) {
         c.chipList().ChipGridSelectCell(1);
         c.chipList().ChipGridDblClick();
         op.answers.push_back(MsgAnswer::Yes);
         c.chipList().ChipEditorCloseQuery();
       };
       c.chipList().Edit1Click();
     },
     "Could not save chipinfo.cid"},
    {"device list", "devlist.txt",
     [](Controller& c, ScriptedOperator&, const std::string&) {
       ASSERT_TRUE(c.chipList().CheckAndLoadChipData());
       c.chipList().DevList1Click();
     },
     "Could not write devlist.txt"},
};

void CheckWriterSurvives(const Writer& w, Failure failure, Layout layout) {
  TempDir tmp;
  const std::string dir = tmp.file("data") + "/";
  FullDisk disk(tmp.file("data"));
  if (failure == Failure::FullDisk && !disk.mounted()) {
    GTEST_SKIP() << "no permission to mount a tmpfs here";
  }

  // The folder holds the program's files, and an old version of the one written.
  ASSERT_TRUE(WriteTextLines(dir + "chipinfo.cid", ShippedLines()));
  const std::string old = std::string(w.file) == "chipinfo.cid" ? std::string() : "old contents\r\n";
  if (!old.empty()) {
    ASSERT_TRUE(WriteFileAtomically(dir + w.file, old));
  }
  std::string before;
  ASSERT_TRUE(ReadWholeFile(dir + w.file, before));

  // Per user, `dir` is the user's folder and the shipped list lies elsewhere.
  FileLocations where = FileLocations::InOneFolder(dir);
  if (layout == Layout::PerUser) {
    where.perUser = true;
    where.dataDir = tmp.file("share") + "/";
    where.programDir = tmp.file("bin") + "/";
    fs::create_directories(where.dataDir);
    ASSERT_TRUE(WriteTextLines(where.dataDir + "chipinfo.cid", ShippedLines()));
  }
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  FaultyFileSystem files;
  Controller c(link, clock, op, where, files);
  c.Start();
  c.app().StartupPending = false;
  c.app().WorkDir = dir;
  c.files().SetTheCurrentDirectory();
  if (failure == Failure::FullDisk) {
    disk.fill();
  } else {
    files.FailEveryWrite(true);
  }
  op.messages.clear();
  w.write(c, op, dir);
  files.FailEveryWrite(false);
  if (failure == Failure::Injected) {
    EXPECT_GT(files.failedWrites(), 0) << w.name;
  }

  std::string after;
  ASSERT_TRUE(ReadWholeFile(dir + w.file, after)) << w.name;
  EXPECT_EQ(after, before) << w.name;
  bool reported = false;
  for (const auto& m : op.messages)
    if (m.text.rfind(w.message, 0) == 0) reported = true;
  EXPECT_TRUE(reported) << w.name << ": " << op.lastMessage();
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(LostData, InjectedWriteErrorKeepsEveryOldFile) {
  for (const Layout layout : {Layout::OneFolder, Layout::PerUser}) {
    for (const auto& w : kWriters) {
      SCOPED_TRACE(std::string(w.name) + (layout == Layout::PerUser ? ", per user" : ", one folder"));
      CheckWriterSurvives(w, Failure::Injected, layout);
    }
  }
}

TEST(LostData, FullDiskKeepsEveryOldFile) {
  for (const Layout layout : {Layout::OneFolder, Layout::PerUser}) {
    for (const auto& w : kWriters) {
      SCOPED_TRACE(std::string(w.name) + (layout == Layout::PerUser ? ", per user" : ", one folder"));
      CheckWriterSurvives(w, Failure::FullDisk, layout);
    }
  }
}

TEST(LostData, SaveIntoAMissingFolderReportsAndChangesNothing) {
  TempDir tmp;
  ASSERT_TRUE(WriteTextLines(tmp.file("chipinfo.cid"), ShippedLines()));
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c(link, clock, op, tmp.str());
  c.Start();
  c.app().StartupPending = false;
  SelectChip(c, "16F628A");
  c.files().ResetCodeMemory(true, true);
  c.image().FileNames = {"/somewhere/original.hex"};
  c.image().DataChanged = true;
  c.files().SetProgrammingDataSize();
  EXPECT_FALSE(c.files().SaveHexFile(tmp.file("no-such-folder/x.hex")));
  EXPECT_EQ(op.lastMessage(), "A problem occurred while trying to save the HEX file");
  EXPECT_EQ(c.image().FileNames, std::vector<std::string>{"/somewhere/original.hex"});
  EXPECT_TRUE(c.image().DataChanged);
}

}  // namespace
}  // namespace burnwell
