// burnwell-cli fuses: decoded options printed, choices applied and saved.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/chips.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace burnwell::testing {
namespace {

const std::string kChipFile = kRecord16F84A +
    "LIST2 FUSE1 \"PWRTE\" \"Disabled\"=3FFF \"Enabled\"=3FF7\r\n"
    "LIST3 FUSE1 \"Oscillator\" \"RC\"=3FFF \"HS\"=3FFE \"XT\"=3FFD \"LP\"=3FFC\r\n"
    "LIST4 FUSE1 \"Code Protect\" \"Disabled\"=3FFF \"Enabled\"=000F\r\n";

// Program word 0 = 2805, configuration word 3FF1.
const char* const kHexFile = ":020000000528D1\r\n:02400E00F13F80\r\n:00000001FF\r\n";

struct FusesCli : ::testing::Test {
  TempDir home;

  void SetUp() override {
    home.write("chipinfo.cid", kChipFile);
    home.write("in.hex", kHexFile);
  }

  CliResult Cli(const std::string& args) {
    return RunCommand("'" + BuiltCli() + "' --home '" + home.str() + "' --chip 16F84A " + args,
                      StdErr::Apart);
  }
};

TEST_F(FusesCli, PrintsTheDecodedOptionsAndFuseWords) {
  const CliResult r = Cli("fuses '" + home.file("in.hex") + "'");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("WDT = Disabled\nPWRTE = Enabled\nOscillator = XT\nCode Protect = Disabled\nFuse 1 = 3FF1\n"),
            std::string::npos)
      << r.out;
}

TEST_F(FusesCli, ChoicesAndIdAreEncodedAndSaved) {
  CliResult r = Cli("fuses '" + home.file("in.hex") + "' --set 'Oscillator=HS' --set 'Code Protect=Enabled' --id 1a -o '" +
                    home.file("out.hex") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // 3FFB (WDT kept) & 3FF7 (PWRTE kept) & 3FFE & 000F
  EXPECT_NE(r.out.find("Fuse 1 = 0002"), std::string::npos) << r.out;

  r = Cli("fuses '" + home.file("out.hex") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("WDT = Disabled\nPWRTE = Enabled\nOscillator = HS\nCode Protect = Enabled\nFuse 1 = 0002\n"),
            std::string::npos)
      << r.out;
  const std::string saved = home.read("out.hex");
  EXPECT_NE(saved.find(":02400E000200"), std::string::npos) << saved;  // the fuse word, low byte first

  r = Cli("--json fuses '" + home.file("out.hex") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"fuses\": [\"0002\"], \"id\": \"FF1A\"}"), std::string::npos) << r.out;
}

TEST_F(FusesCli, UnknownListOrOptionExitsTwoNamingIt) {
  struct Case {
    const char* set;
    const char* named;
  } cases[] = {{"Oscilator=HS", "Unknown fuse list \"Oscilator\""},
               {"Oscillator=Crystal", "Unknown option \"Crystal\" in fuse list \"Oscillator\""}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.set);
    const CliResult r =
        Cli("fuses '" + home.file("in.hex") + "' --set '" + k.set + "' -o '" + home.file("bad.hex") + "'");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(k.named), std::string::npos) << r.err;
    EXPECT_EQ(home.read("bad.hex"), "");
  }
}

TEST_F(FusesCli, BadIdDigitsAndMissingOutputAreUsageErrors) {
  EXPECT_EQ(Cli("fuses '" + home.file("in.hex") + "' --id 12G -o '" + home.file("bad.hex") + "'").exitCode, 2);
  EXPECT_EQ(Cli("fuses '" + home.file("in.hex") + "' --id 12345 -o '" + home.file("bad.hex") + "'").exitCode, 2);
  EXPECT_EQ(Cli("fuses '" + home.file("in.hex") + "' --set 'WDT=Enabled'").exitCode, 2);
  EXPECT_EQ(home.read("bad.hex"), "");
}

}  // namespace
}  // namespace burnwell::testing
