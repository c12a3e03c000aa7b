// burnwell-cli ports, and the details of a port that fails to open, on a
// made-up machine (BURNWELL_SYSROOT).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/cli_runner.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using testing::BuiltCli;
using testing::CliResult;
using testing::FakeDeviceTree;
using testing::RunCommand;
using testing::TempDir;

struct PortsCli : ::testing::Test {
  TempDir home;
  TempDir machine;
  FakeDeviceTree tree{machine.str()};

  PortsCli() {
    std::filesystem::create_directories(tree.at("/dev"));
    std::filesystem::create_directories(tree.at("/proc"));
  }

  // Runs burnwell-cli with `env` (NAME=VALUE ...) in front, on the made-up machine.
  CliResult Cli(const std::string& args, const std::string& env = "") {
    std::string clear;
    for (int n = 1; n <= 9; ++n) clear += "BURNWELL_PORT" + std::to_string(n) + "= ";
    return RunCommand("env " + clear + "BURNWELL_SYSROOT='" + tree.root() + "' " + env + " '" + BuiltCli() +
                      "' --home '" + home.str() + "' " + args);
  }
};

TEST_F(PortsCli, JsonOfAnEmptyMachine) {
  const CliResult r = Cli("ports --json");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "{\"ports\": [], \"map\": {\"1\": null, \"2\": null, \"3\": null, \"4\": null, \"5\": null, \"6\": null, "
            "\"7\": null, \"8\": null, \"9\": null}, \"notes\": []}\n");
}

TEST_F(PortsCli, JsonListsDevicesAndWhatEachNumberStandsFor) {
  const auto usb = tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R \"USB\" UART", "A50285BI");
  tree.usbSerial("ttyUSB2", usb);
  tree.byId("usb-FTDI_A50285BI-if00-port0", "ttyUSB2");
  tree.byId("usb-FTDI_GONE-if00-port0", "ttyUSB5");
  const CliResult r = Cli("--port /dev/serial/by-id/usb-FTDI_A50285BI-if00-port0 ports --json",
                          "BURNWELL_PORT4=virtual:R450");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "{\"ports\": ["
            "{\"path\": \"/dev/ttyUSB2\", \"by_id\": \"/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0\", "
            "\"usb_id\": \"0403:6001\", \"manufacturer\": \"FTDI\", \"product\": \"FT232R \\\"USB\\\" UART\", "
            "\"serial\": \"A50285BI\", \"port\": 1, \"access\": \"ok\", \"hint\": null}, "
            "{\"path\": \"/dev/ttyUSB5\", \"by_id\": \"/dev/serial/by-id/usb-FTDI_GONE-if00-port0\", "
            "\"usb_id\": null, \"manufacturer\": null, \"product\": null, \"serial\": null, \"port\": null, "
            "\"access\": \"missing\", \"hint\": \"/dev/serial/by-id/usb-FTDI_GONE-if00-port0 points to /dev/ttyUSB5, "
            "which does not exist: the adapter was unplugged. Plug it in again.\"}], "
            "\"map\": {\"1\": \"/dev/ttyUSB2\", \"2\": null, \"3\": \"/dev/ttyUSB2\", \"4\": \"virtual\", \"5\": null, "
            "\"6\": null, \"7\": null, \"8\": null, \"9\": null}, \"notes\": []}\n");
}

TEST_F(PortsCli, TextFormIsForPeople) {
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-2", "1a86", "7523", "", "USB Serial", ""));
  tree.process(4321, "minicom", {{3, "/dev/ttyUSB0"}});
  const CliResult r = Cli("ports");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("/dev/ttyUSB0  port 1  busy\n"
                       "    USB     1a86:7523  USB Serial\n"
                       "    hint    /dev/ttyUSB0 is held by minicom (pid 4321). Close that program, or end it: "
                       "kill 4321.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Port numbers:\n  1  /dev/ttyUSB0\n  2  -\n"), std::string::npos) << r.out;
  EXPECT_EQ(Cli("ports extra").exitCode, 2);
}

TEST_F(PortsCli, PortThatFailsToOpenPrintsTheDiagnosisAfterTheMessage) {
  // A by-id name no real machine has, dangling on the made-up one.
  tree.byId("usb-burnwell-test-adapter-gone", "ttyUSB3");
  std::filesystem::copy_file(BURNWELL_CHIPINFO, home.file("chipinfo.cid"));
  const CliResult r = Cli("--port /dev/serial/by-id/usb-burnwell-test-adapter-gone --chip 16F628A read");
  EXPECT_EQ(r.exitCode, 3) << r.out;
  const auto at = r.out.find("There appears to be a problem accessing the COM Port\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string details = r.out.substr(at);
  EXPECT_NE(details.find("\nThe system said: /dev/serial/by-id/usb-burnwell-test-adapter-gone: "), std::string::npos)
      << details;
  EXPECT_NE(details.find("\nPort 1: /dev/ttyUSB3, missing\n"), std::string::npos) << details;
  EXPECT_NE(details.find("points to /dev/ttyUSB3, which does not exist: the adapter was unplugged."),
            std::string::npos)
      << details;
}

}  // namespace
}  // namespace burnwell
