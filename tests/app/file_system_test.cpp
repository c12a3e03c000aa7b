// The real file system behind the controller's seam: a write that fails part
// way keeps the old file and leaves no temporary (a file size limit makes the
// write fail for real), and the folder operations the per-user files need.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "base/file_system.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// While it lives, no file of this process may grow beyond `bytes`; a longer
// write fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
  bool ok_ = false;
};

TEST(RealFileSystem, AWriteThatFailsPartWayKeepsTheOldFileAndNoTemporary) {
  TempDir tmp;
  tmp.write("pro.dat", "old contents\r\n");
  RealFileSystem files;
  std::string error;
  bool written = true;
  {
    FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    written = files.WriteAtomically(tmp.file("pro.dat"), std::string(4096, 'x'), &error);
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(tmp.read("pro.dat"), "old contents\r\n");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(tmp.str())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "pro.dat");
  }
  EXPECT_EQ(entries, 1);

  // The same write without the limit replaces the file.
  ASSERT_TRUE(files.WriteAtomically(tmp.file("pro.dat"), "new\r\n", &error)) << error;
  EXPECT_EQ(tmp.read("pro.dat"), "new\r\n");
}

TEST(RealFileSystem, FolderQuestions) {
  TempDir tmp;
  fs::create_directories(tmp.file("dir"));
  tmp.write("file", "x");
  fs::create_directory_symlink(tmp.file("dir"), tmp.file("link-to-dir"));
  fs::create_symlink(tmp.file("gone"), tmp.file("dangling"));
  struct Case {
    const char* name;
    bool file, folder;
  } cases[] = {
      {"dir", false, true}, {"file", true, false}, {"link-to-dir", false, true},
      {"dangling", false, false}, {"missing", false, false},
  };
  RealFileSystem files;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(files.FileExists(tmp.file(k.name)), k.file);
    EXPECT_EQ(files.FolderExists(tmp.file(k.name)), k.folder);
    EXPECT_EQ(files.FolderWritable(tmp.file(k.name)), k.folder);
  }
  EXPECT_FALSE(files.FolderExists(""));
}

TEST(RealFileSystem, MakeFoldersCreatesTheParentsOrSaysWhyNot) {
  TempDir tmp;
  RealFileSystem files;
  std::string error;
  EXPECT_TRUE(files.MakeFolders(tmp.file("a/b/c/"), &error)) << error;
  EXPECT_TRUE(files.FolderExists(tmp.file("a/b/c")));
  EXPECT_TRUE(files.MakeFolders(tmp.file("a/b/c/"), &error));  // already there

  tmp.write("plain", "x");
  error.clear();
  EXPECT_FALSE(files.MakeFolders(tmp.file("plain/sub/"), &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(files.MakeFolders(tmp.file("plain"), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace burnwell
