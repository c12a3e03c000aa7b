// burnwell-cli as a build script drives it: --json objects on standard output,
// argument checks before the board is touched, verbosity and traces.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>

#include "tests/protocol/cli_runner.h"

namespace burnwell::testing {
namespace {

// Program words 0..1 = 3412 7856.
const char* const kHexFile = ":0400000012345678E8\r\n:00000001FF\r\n";

struct CliScripting : ::testing::Test {
  CliRunner cli;
  void SetUp() override { cli.home.write("in.hex", kHexFile); }
};

TEST_F(CliScripting, JsonIsTheOnlyThingOnStandardOutput) {
  struct Case {
    const char* args;
    const char* port;
    const char* outcome;
    int exit;
    const char* detail;  // a key `details` must hold, "" for none
  } cases[] = {
      {"--chip 16F628A --yes program in.hex", "virtual", "done", 0, "blank"},
      {"--chip 16F628A --yes verify in.hex", "virtual", "mismatch", 1, "area"},
      {"--chip 16F628A blank", "virtual", "done", 0, "blank"},
      {"--chip 16F628A read", "virtual", "done", 0, "chip_id"},
      {"--chip 16F628A chip-id", "virtual", "done", 0, "chip_id"},
      {"--chip 16F628A --yes erase", "virtual", "done", 0, ""},
      {"protocol", "virtual", "done", 0, ""},
      {"reset", "virtual", "done", 0, ""},
      {"--chip 18F452 debug-read", "virtual", "done", 0, ""},
      {"--chip 16F628A blank", "no-such-device", "port_error", 3, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    std::string args = k.args;
    const auto at = args.find("in.hex");
    if (at != std::string::npos) args.replace(at, 6, cli.Quoted("in.hex"));
    const std::string port = std::string(k.port) == "virtual" ? "virtual" : cli.home.file(k.port);
    const CliResult r = cli.Run("--json --port '" + port + "' " + args, true);
    EXPECT_EQ(r.exitCode, k.exit) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    ASSERT_TRUE(doc.isObject()) << r.out;
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["version"].toInt(), 1);
    EXPECT_EQ(o["outcome"].toString().toStdString(), k.outcome);
    EXPECT_EQ(o["exit"].toInt(), k.exit);
    EXPECT_EQ(o["port"].toString().toStdString(), port);
    if (*k.detail) {
      EXPECT_TRUE(o["details"].toObject().contains(k.detail)) << r.out;
    }
  }
}

TEST_F(CliScripting, UsageErrorPrintsNoJson) {
  const CliResult r = cli.Run("--json --port virtual --chip 16F628A program", true);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace burnwell::testing
