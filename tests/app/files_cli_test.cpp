// burnwell-cli as an installed program: a copy of it in <prefix>/bin with the
// shipped chip list in <prefix>/share/burnwell, run with a fresh home. It
// finds the shipped list, prefers the user's copy, names the user's copy when
// that fails the check, and --home still wins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/chips/chip_records.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using testing::BuiltCli;
using testing::CliResult;
using testing::File;
using testing::Joined;
using testing::Named;
using testing::RunCommand;
using testing::TempDir;
namespace fs = std::filesystem;

struct InstalledCli : ::testing::Test {
  TempDir tmp;
  std::string cli = tmp.file("usr/bin/burnwell-cli");

  void SetUp() override {
    for (const char* dir : {"usr/bin", "usr/share/burnwell", "home"}) fs::create_directories(tmp.file(dir));
    fs::copy_file(BuiltCli(), cli);
    fs::permissions(cli, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    tmp.write("usr/share/burnwell/chipinfo.cid", Joined(File({Named("16F84A"), Named("16F628A")})));
  }

  // Runs the copy with only HOME (and XDG_CONFIG_HOME when given) describing the user.
  CliResult Run(const std::string& args, const std::string& xdg = {}) {
    std::string cmd = "env -u BURNWELL_HOME -u XDG_CONFIG_HOME HOME='" + tmp.file("home") + "' ";
    if (!xdg.empty()) cmd += "XDG_CONFIG_HOME='" + xdg + "' ";
    return RunCommand(cmd + "'" + cli + "' " + args);
  }
};

TEST_F(InstalledCli, ReadsTheShippedListThenTheUsersCopy) {
  CliResult r = Run("chips");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "16F84A\n16F628A\n");
  EXPECT_FALSE(fs::exists(tmp.file("usr/bin/pro.dat")));

  fs::create_directories(tmp.file("home/.config/burnwell"));
  tmp.write("home/.config/burnwell/chipinfo.cid", Joined(File({Named("12F675")})));
  r = Run("chips");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "12F675\n");

  // XDG_CONFIG_HOME moves the user's folder.
  fs::create_directories(tmp.file("xdg/burnwell"));
  tmp.write("xdg/burnwell/chipinfo.cid", Joined(File({Named("18F452")})));
  r = Run("chips", tmp.file("xdg"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "18F452\n");

  // --home wins over all of it.
  fs::create_directories(tmp.file("portable"));
  tmp.write("portable/chipinfo.cid", Joined(File({Named("10F200")})));
  r = Run("--home '" + tmp.file("portable") + "' chips", tmp.file("xdg"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "10F200\n");
}

TEST_F(InstalledCli, AFailingUserCopyIsNamed) {
  auto bad = File({Named("16F84A")});
  bad[3] = "ERASEMODE=8";
  fs::create_directories(tmp.file("home/.config/burnwell"));
  tmp.write("home/.config/burnwell/chipinfo.cid", Joined(bad));
  const CliResult r = Run("chips");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_EQ(r.out,
            "Chip configuration file contains syntax errors.\n\n16F84A  Line 3  ERASEMODE=8\n\nFile: " +
                tmp.file("home/.config/burnwell/chipinfo.cid") +
                "\nThis is your own copy of the chip list: correct it, or remove it to use the shipped one.\n");
}

// chip --json carries the chip's row of the sources file beside the shipped
// list, also when the user reads an own copy of the list; null without a row.
TEST_F(InstalledCli, ChipJsonShowsTheShippedSources) {
  tmp.write("usr/share/burnwell/chip-sources.csv",
            "chip,programming_doc,core_reasoning\n16F628A,DS41196,\"one word, like \"\"16F627\"\"\"\n");
  CliResult r = Run("--chip 16F628A chip --json");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(
                "\"sources\": {\"chip\": \"16F628A\", \"programming_doc\": \"DS41196\", "
                "\"core_reasoning\": \"one word, like \\\"16F627\\\"\"}}"),
            std::string::npos)
      << r.out;

  r = Run("--chip 16F84A chip --json");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\"sources\": null}"), std::string::npos) << r.out;

  fs::create_directories(tmp.file("home/.config/burnwell"));
  tmp.write("home/.config/burnwell/chipinfo.cid", Joined(File({Named("16F628A")})));
  r = Run("--chip 16F628A chip --json");
  EXPECT_NE(r.out.find("\"programming_doc\": \"DS41196\""), std::string::npos) << r.out;

  // A damaged sources file is named, and the chip is still shown.
  tmp.write("usr/share/burnwell/chip-sources.csv", "chip,programming_doc\n16F628A\n");
  r = Run("--chip 16F628A chip --json");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("chip-sources.csv: line 2: 1 fields, the header has 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"sources\": null}"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace burnwell
