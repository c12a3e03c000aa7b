// burnwell-cli dump and convert: the printed image, the saved file, and the
// exit codes of load failures and the core-type question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/chips.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace burnwell::testing {
namespace {

const std::string kChipFile = kRecord16F84A +
    "\r\n"
    "CHIPNAME=18F452\r\nINCLUDE=Y\r\nSOCKETIMAGE=40PIN\r\nERASEMODE=2\r\nFLASHCHIP=Y\r\nPOWERSEQUENCE=VCCVPP1\r\n"
    "PROGRAMDELAY=5\r\nPROGRAMTRIES=1\r\nOVERPROGRAM=0\r\nCORETYPE=BIT16_A\r\nROMSIZE=4000\r\nEEPROMSIZE=00100\r\n"
    "FUSEBLANK=27000F0F01000085C00FE00F400F\r\nCPWARN=N\r\nCALWORD=N\r\nBANDGAP=N\r\nICSPONLY=N\r\nCHIPID=0420\r\n"
    "LIST1 FUSE2 \"Power-up Timer\" \"Disabled\"=FFFF \"Enabled\"=FFFE\r\n";

struct ImageCli : ::testing::Test {
  TempDir home;
  std::string data = std::string(std::getenv("BURNWELL_TEST_DATA") ? std::getenv("BURNWELL_TEST_DATA") : "tests/data") + "/hex/";

  void SetUp() override { home.write("chipinfo.cid", kChipFile); }

  CliResult Cli(const std::string& args) {
    return RunCommand("'" + BuiltCli() + "' --home '" + home.str() + "' " + args, StdErr::Apart);
  }
};

TEST_F(ImageCli, DumpPrintsTheCodeViewIdAndFuses) {
  home.write("in.hex", ":020000000528D1\r\n:084000000100020003000400AE\r\n:02400E00F13F80\r\n:00000001FF\r\n");
  const CliResult r = Cli("--chip 16F84A dump '" + home.file("in.hex") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 9), "ROM DATA\n");
  EXPECT_NE(r.out.find("\n0000: 2805 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF    ........\n0008: "), std::string::npos);
  EXPECT_NE(r.out.find("\n\nEEPROM DATA\n0000:   FF"), std::string::npos);
  const std::string tail = "0038:   FF   FF   FF   FF   FF   FF   FF   FF    ........\nID=1234\nFUSE1=3FF1\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(ImageCli, DumpJson) {
  home.write("in.hex", ":020000000528D1\r\n:02400E00F13F80\r\n:00000001FF\r\n");
  const CliResult r = Cli("--chip 16F84A --json dump '" + home.file("in.hex") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 39), "{\"chip\": \"16F84A\", \"rom\": [10245,16383,");
  EXPECT_NE(r.out.find("], \"eeprom\": [255,"), std::string::npos);
  // The 16F84A's checksum by the general rule (its guide's table is not at
  // hand), from the shipped rules: this settings folder holds only its chip
  // list. 2805 + 3FFh x 3FFF + 3FF1.
  EXPECT_NE(r.out.find(", \"id\": \"FFFF\", \"fuses\": [16369], \"rom_extent\": 32, \"eeprom_extent\": 0, "
                       "\"checksum\": \"23F7\", \"document\": \"DS30262\", \"checksum_source\": \"rule\", \"beyond\": null, \"warnings\": []}\n"),
            std::string::npos)
      << r.out;
}

// The file commands print their results and nothing of the window's status
// lines ("Sorting data...", "Ready") on standard error.
TEST_F(ImageCli, FileCommandsPrintNoStatusLines) {
  home.write("in.hex", ":020000000528D1\r\n:02400E00F13F80\r\n:00000001FF\r\n");
  for (const std::string& command :
       {"dump '" + home.file("in.hex") + "'", "--json dump '" + home.file("in.hex") + "'",
        "checksum '" + home.file("in.hex") + "'", "convert '" + home.file("in.hex") + "' -o '" + home.file("o.hex") + "'"}) {
    SCOPED_TRACE(command);
    const CliResult r = Cli("--chip 16F84A " + command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ImageCli, ConvertSavesAsTheSaveCommandDoes) {
  const CliResult r = Cli("--chip 18F452 convert '" + data + "p18f452_inhx32.hex' -o '" + home.file("out.hex") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string saved = home.read("out.hex");
  EXPECT_EQ(saved.substr(0, 17), ":020000040000FA\r\n");
  // All seven configuration words, ANDed with the blank words.
  EXPECT_NE(saved.find("\r\n:020000040030CA\r\n:0E00000000220C0E000181000EC00DE00F006A\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\r\n:0200000400F00A\r\n:10000000414243441020FE00FFFFFFFFFFFFFFFFC0\r\n:00000001FF\r\n"),
            std::string::npos);
  const CliResult a = Cli("--chip 18F452 dump '" + data + "p18f452_inhx32.hex'");
  const CliResult b = Cli("--chip 18F452 dump '" + home.file("out.hex") + "'");
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("\nID=123456AF\nFUSE1=2200\n"), std::string::npos);
}

TEST_F(ImageCli, LoadFailuresAndTheCoreTypeQuestion) {
  home.write("bad.hex", ":020000000528D1 \r\n");
  CliResult r = Cli("--chip 16F84A dump '" + home.file("bad.hex") + "'");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("Error in HEX file - line 1\n\n:020000000528D1 \n\nInvalid character found in file\n\nFile: " +
                       home.file("bad.hex")),
            std::string::npos)
      << r.out;

  home.write("wide.hex", ":02000000FFFF00\r\n:00000001FF\r\n");
  r = Cli("--chip 16F84A dump '" + home.file("wide.hex") + "'");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("This data appears to be for a different core type"), std::string::npos);
  r = Cli("--chip 16F84A --yes dump '" + home.file("wide.hex") + "'");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("0000: 3FFF"), std::string::npos);

  EXPECT_EQ(Cli("--chip 16F84A convert '" + home.file("wide.hex") + "'").exitCode, 2);  // no -o
  EXPECT_EQ(Cli("--chip 16F84A dump").exitCode, 2);
}

}  // namespace
}  // namespace burnwell::testing
