// The folder-of-path rule (image/file_path.h).
#include <gtest/gtest.h>

#include "image/file_path.h"

namespace burnwell {
namespace {

TEST(FolderOf, Rules) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/w/a/A.hex", "/w/a/"},
      {"/A.hex", "/"},
      {"/", "/"},
      {"/w/dir/", "/w/dir/"},          // ends in '/': its own folder
      {"A.hex", ""},                   // a bare name: no folder known
      {"", ""},
      {"hex/a.hex", "hex/"},           // relative stays relative
      {"./a.hex", "./"},
      {"../x/a.hex", "../x/"},         // nothing is resolved
      {"/w//a.hex", "/w//"},           // nor normalised
      {"/w/a\\b.hex", "/w/"},          // a backslash is part of a name
      {"C:\\dos\\X.HEX", ""},
      {"/w/a b/c d.hex", "/w/a b/"},
      {"/w/.hidden", "/w/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOf(c.path), c.folder);
  }
}

}  // namespace
}  // namespace burnwell
