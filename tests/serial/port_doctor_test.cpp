// The port doctor on made-up machines: a temporary folder standing for /,
// holding dev/, sys/, proc/ and etc/group, and a made-up user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "serial/port_doctor.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using ports::Access;
using ports::PortEntry;
using ports::Report;
using testing::FakeDeviceTree;
using testing::TempDir;

// The test's own group (the owner group of every node it makes) is "dialout"
// on the made-up machine.
const std::string kDialout = "dialout";

struct PortDoctor : ::testing::Test {
  TempDir dir;
  FakeDeviceTree tree{dir.str()};
  std::map<std::string, std::string> env;
  ports::System sys;

  PortDoctor() {
    sys.root = tree.root();
    sys.who.uid = 4242;  // owns none of the nodes
    sys.who.user = "alice";
    sys.who.groups = {FakeDeviceTree::gid()};
    sys.selfPid = 999999;
    groups("");
    std::filesystem::create_directories(tree.at("/proc"));
    std::filesystem::create_directories(tree.at("/dev"));
  }

  void groups(const std::string& dialoutMembers) {
    tree.file("/etc/group", "root:x:7777:\n" + kDialout + ":x:" + std::to_string(FakeDeviceTree::gid()) + ":" +
                                dialoutMembers + "\nplugdev:x:46:alice\n");
  }

  Report Run() {
    const PortMap map = ports::MapBelow(tree.root(), [this](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    return ports::Diagnose(sys, map);
  }

  static const PortEntry* Find(const Report& r, const std::string& path) {
    for (const auto& e : r.ports)
      if (e.path == path) return &e;
    return nullptr;
  }
};

TEST_F(PortDoctor, UsbAdapterWithItsByIdNameIsPortOne) {
  const auto usb = tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
  tree.usbSerial("ttyUSB0", usb);
  tree.byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");

  const Report r = Run();
  ASSERT_EQ(r.ports.size(), 1u);
  const PortEntry& e = r.ports[0];
  EXPECT_EQ(e.path, "/dev/ttyUSB0");
  EXPECT_EQ(e.byId, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  EXPECT_EQ(e.usbId, "0403:6001");
  EXPECT_EQ(e.manufacturer, "FTDI");
  EXPECT_EQ(e.product, "FT232R USB UART");
  EXPECT_EQ(e.serial, "A50285BI");
  EXPECT_EQ(e.port, 1);
  EXPECT_EQ(e.access, Access::Ok);
  EXPECT_EQ(e.hint, "");
  EXPECT_EQ(r.map[1], "/dev/ttyUSB0");
  for (int n = 2; n <= 9; ++n) EXPECT_EQ(r.map[static_cast<size_t>(n)], "") << n;
  EXPECT_TRUE(r.notes.empty());
}

TEST_F(PortDoctor, CdcAcmBoardTakesTheNumberNoAdapterHas) {
  tree.acm("ttyACM0", tree.usbDevice("1-1", "1209", "0001", "Maker", "CDC board", ""));
  tree.acm("ttyACM1", tree.usbDevice("1-3", "2341", "0043", "", "Uno", "7563331"));
  tree.usbSerial("ttyUSB1", tree.usbDevice("1-4", "1a86", "7523", "", "USB Serial", ""));

  const Report r = Run();
  ASSERT_EQ(r.ports.size(), 3u);  // in name order
  EXPECT_EQ(r.ports[0].path, "/dev/ttyACM0");
  EXPECT_EQ(r.ports[0].usbId, "1209:0001");
  EXPECT_EQ(r.ports[0].product, "CDC board");
  EXPECT_EQ(r.ports[0].port, 1);  // no ttyUSB0: the CDC-ACM board of that number
  EXPECT_EQ(r.ports[1].path, "/dev/ttyACM1");
  EXPECT_EQ(r.ports[1].port, 0);  // ttyUSB1 wins number 2
  EXPECT_NE(r.ports[1].hint.find("BURNWELL_PORTn=/dev/ttyACM1"), std::string::npos) << r.ports[1].hint;
  EXPECT_EQ(r.ports[2].path, "/dev/ttyUSB1");
  EXPECT_EQ(r.ports[2].usbId, "1a86:7523");
  EXPECT_EQ(r.ports[2].port, 2);
  EXPECT_EQ(r.map[1], "/dev/ttyACM0");
  EXPECT_EQ(r.map[2], "/dev/ttyUSB1");
  EXPECT_EQ(r.map[3], "");
}

TEST_F(PortDoctor, DeniedNamesTheGroupAndTheFix) {
  struct Case {
    const char* name;
    std::string members;  // of dialout in /etc/group
    unsigned mode;
    std::vector<std::string> says;
  } cases[] = {
      {"not in the group", "bob", 0660,
       {"belongs to group dialout", "alice is not in it", "sudo usermod -aG dialout alice", "log out and in again"}},
      {"added, but this session is older", "bob,alice", 0660, {"alice is in dialout", "newgrp dialout"}},
      {"no group may open it", "", 0600, {"mode 0600", "only by its owner", "GROUP=\"dialout\", MODE=\"0660\""}},
  };
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-2", "10c4", "ea60", "Silicon Labs", "CP2102", "0001"));
  sys.who.groups = {7777};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    groups(c.members);
    ::chmod(tree.at("/dev/ttyUSB0").c_str(), c.mode);
    const Report r = Run();
    const PortEntry* e = Find(r, "/dev/ttyUSB0");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->access, Access::Denied);
    EXPECT_EQ(e->port, 1);
    for (const auto& s : c.says) EXPECT_NE(e->hint.find(s), std::string::npos) << e->hint;
  }
  // A device of the root group: joining root is no fix.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(tree.at("/dev/ttyUSB0").c_str(), static_cast<uid_t>(-1), 0), 0);
    const Report r = Run();
    const PortEntry* e = Find(r, "/dev/ttyUSB0");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->access, Access::Denied);
    EXPECT_EQ(e->hint.find("usermod"), std::string::npos) << e->hint;
    EXPECT_NE(e->hint.find("a udev rule"), std::string::npos) << e->hint;
    ASSERT_EQ(::chown(tree.at("/dev/ttyUSB0").c_str(), static_cast<uid_t>(-1), FakeDeviceTree::gid()), 0);
  }
  // In the group: the port is usable.
  ::chmod(tree.at("/dev/ttyUSB0").c_str(), 0660);
  sys.who.groups = {FakeDeviceTree::gid()};
  EXPECT_EQ(Find(Run(), "/dev/ttyUSB0")->access, Access::Ok);
  // Its owner, and root, open it whatever the groups.
  ::chmod(tree.at("/dev/ttyUSB0").c_str(), 0600);
  sys.who.groups = {};
  for (unsigned uid : {static_cast<unsigned>(::getuid()), 0u}) {
    sys.who.uid = uid;
    EXPECT_EQ(Find(Run(), "/dev/ttyUSB0")->access, Access::Ok) << uid;
  }
}

TEST_F(PortDoctor, BusyNamesTheProcessThatHoldsThePort) {
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"));
  tree.acm("ttyACM0", tree.usbDevice("1-3", "2341", "0043", "", "Uno", ""));
  tree.usbSerial("ttyUSB1", tree.usbDevice("1-4", "0403", "6015", "FTDI", "FT231X", "B2"));
  tree.process(1234, "minicom", {{0, "/dev/pts/3"}, {3, "/dev/ttyUSB0"}});
  tree.process(1300, "ModemManager", {{9, "/dev/ttyACM0"}});
  tree.process(sys.selfPid, "burnwell", {{5, "/dev/ttyUSB1"}});
  tree.process(4000, "bash", {{1, "/dev/pts/3"}});

  const Report r = Run();
  const PortEntry* held = Find(r, "/dev/ttyUSB0");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->access, Access::Busy);
  EXPECT_NE(held->hint.find("minicom (pid 1234)"), std::string::npos) << held->hint;
  EXPECT_NE(held->hint.find("kill 1234"), std::string::npos) << held->hint;

  const PortEntry* probed = Find(r, "/dev/ttyACM0");
  ASSERT_NE(probed, nullptr);
  EXPECT_EQ(probed->access, Access::Busy);
  EXPECT_NE(probed->hint.find("sudo systemctl stop ModemManager"), std::string::npos) << probed->hint;

  const PortEntry* mine = Find(r, "/dev/ttyUSB1");  // this program's own port is not busy
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->access, Access::Ok);
  EXPECT_EQ(mine->hint, "Open in this program.");
}

TEST_F(PortDoctor, LockFileShowsAHolderWhoseDescriptorsCannotBeRead) {
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"));
  tree.process(2222, "otherprog");  // another user's: no descriptors visible
  tree.file("/var/lock/LCK..ttyUSB0", "      2222\n");
  tree.usbSerial("ttyUSB1", tree.usbDevice("1-3", "0403", "6001", "FTDI", "FT232R USB UART", "A2"));
  tree.file("/run/lock/LCK..ttyUSB1", "31337\n");  // stale: no such process

  const Report r = Run();
  EXPECT_EQ(Find(r, "/dev/ttyUSB0")->access, Access::Busy);
  EXPECT_NE(Find(r, "/dev/ttyUSB0")->hint.find("otherprog (pid 2222)"), std::string::npos);
  EXPECT_EQ(Find(r, "/dev/ttyUSB1")->access, Access::Ok);
}

TEST_F(PortDoctor, BrlttyThatClaimedAnAdapterIsNamedWithTheFix) {
  // brltty's rules list the CH340; the adapter is plugged in but has no ttyUSB.
  tree.file("/lib/udev/rules.d/85-brltty.rules",
            "# braille displays\n"
            "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"\n"
            "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"10C4\", ATTRS{idProduct}==\"EA60\", GOTO=\"brltty_usb_run\"\n");
  tree.usbDevice("1-2", "1a86", "7523", "", "USB Serial", "");
  tree.file("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/bInterfaceClass", "ff\n");
  tree.link("/sys/bus/usb/devices/1-2:1.0", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0");
  tree.usbDevice("1-3", "046d", "c52b", "Logitech", "USB Receiver", "");  // not on brltty's list
  tree.process(77, "brltty");

  const Report r = Run();
  ASSERT_EQ(r.ports.size(), 1u);
  const PortEntry& e = r.ports[0];
  EXPECT_EQ(e.path, "");
  EXPECT_EQ(e.usbId, "1a86:7523");
  EXPECT_EQ(e.access, Access::Missing);
  EXPECT_NE(e.hint.find("brltty has claimed it"), std::string::npos) << e.hint;
  EXPECT_NE(e.hint.find("sudo apt remove brltty"), std::string::npos) << e.hint;
  EXPECT_NE(e.hint.find("ln -s /dev/null /etc/udev/rules.d/85-brltty.rules"), std::string::npos) << e.hint;
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("brltty is running"), std::string::npos) << r.notes[0];
  EXPECT_NE(r.notes[0].find("10c4:ea60"), std::string::npos) << r.notes[0];  // both rule forms read

  // Its rules masked and brltty not running: nothing to report.
  tree.link("/etc/udev/rules.d/85-brltty.rules", "/dev/null");
  std::filesystem::remove_all(tree.at("/proc/77"));
  const Report masked = Run();
  EXPECT_TRUE(masked.ports.empty());
  EXPECT_TRUE(masked.notes.empty());
}

TEST_F(PortDoctor, DanglingByIdLinkIsReportedAndKeepsItsOverride) {
  tree.byId("usb-FTDI_FT232R_USB_UART_GONE-if00-port0", "ttyUSB3");
  env["BURNWELL_PORT2"] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_GONE-if00-port0";

  const Report r = Run();
  ASSERT_EQ(r.ports.size(), 1u);
  const PortEntry& e = r.ports[0];
  EXPECT_EQ(e.path, "/dev/ttyUSB3");
  EXPECT_EQ(e.byId, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_GONE-if00-port0");
  EXPECT_EQ(e.access, Access::Missing);
  EXPECT_NE(e.hint.find("unplugged"), std::string::npos) << e.hint;
  EXPECT_EQ(e.port, 2);
  EXPECT_EQ(r.map[2], "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_GONE-if00-port0");
  EXPECT_EQ(r.ForPort(2), &r.ports[0]);
}

TEST_F(PortDoctor, OverridesMapNumbersToLinksDevicesAndTheVirtualBoard) {
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"));
  tree.byId("usb-FTDI_A1-if00-port0", "ttyUSB0");
  tree.node("ttyS0");
  env["BURNWELL_PORT3"] = "/dev/serial/by-id/usb-FTDI_A1-if00-port0";
  env["BURNWELL_PORT4"] = "virtual:R450";
  env["BURNWELL_PORT5"] = "/dev/ttyUSB9";
  env["BURNWELL_PORT6"] = "/dev/ttyS0";
  env["BURNWELL_PORT7"] = "/dev/serial/by-id/usb-never-plugged-in";

  const Report r = Run();
  EXPECT_EQ(r.map[1], "/dev/ttyUSB0");
  EXPECT_EQ(r.map[3], "/dev/ttyUSB0");  // the link as the device it leads to
  EXPECT_EQ(r.map[4], "virtual");
  EXPECT_EQ(r.map[5], "/dev/ttyUSB9");
  EXPECT_EQ(r.map[6], "/dev/ttyS0");
  EXPECT_EQ(Find(r, "/dev/ttyUSB0")->port, 1);  // the lowest number that stands for it
  const PortEntry* missing = Find(r, "/dev/ttyUSB9");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->access, Access::Missing);
  EXPECT_NE(missing->hint.find("BURNWELL_PORT5 names /dev/ttyUSB9"), std::string::npos) << missing->hint;
  ASSERT_NE(Find(r, "/dev/ttyS0"), nullptr);
  EXPECT_EQ(Find(r, "/dev/ttyS0")->port, 6);
  // A by-id name without its link: no device path, the name as its by-id.
  EXPECT_EQ(r.map[7], "/dev/serial/by-id/usb-never-plugged-in");
  const PortEntry* unnamed = r.ForPort(7);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->path, "");
  EXPECT_EQ(unnamed->byId, "/dev/serial/by-id/usb-never-plugged-in");
  EXPECT_EQ(unnamed->access, Access::Missing);
  EXPECT_NE(unnamed->hint.find("BURNWELL_PORT7 names"), std::string::npos) << unnamed->hint;
}

TEST_F(PortDoctor, BadEntriesAreReportedNeverFatal) {
  // The kernel still lists a tty whose node is gone; a by-id link loops; a
  // process ends between the listing and the reading; a sysfs link dangles.
  tree.usbSerial("ttyUSB1", tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"), false);
  tree.link("/dev/serial/by-id/loop-a", "loop-b");
  tree.link("/dev/serial/by-id/loop-b", "loop-a");
  std::filesystem::create_directories(tree.at("/proc/555"));  // no comm, no fd
  tree.link("/sys/class/tty/ttyUSB7", "../../devices/gone/ttyUSB7");
  tree.link("/sys/bus/usb/devices/1-9", "../../../devices/gone/1-9");
  tree.file("/etc/group", "garbage line\n::\nx:y:notanumber:\n");

  const Report r = Run();
  const PortEntry* vanished = Find(r, "/dev/ttyUSB1");
  ASSERT_NE(vanished, nullptr);
  EXPECT_EQ(vanished->access, Access::Missing);
  EXPECT_NE(vanished->hint.find("The kernel has ttyUSB1"), std::string::npos) << vanished->hint;
  EXPECT_EQ(vanished->usbId, "0403:6001");
  const PortEntry* loop = Find(r, "/dev/serial/by-id/loop-a");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->access, Access::Missing);
  EXPECT_NE(loop->hint.find("loop"), std::string::npos) << loop->hint;
  ASSERT_NE(Find(r, "/dev/ttyUSB7"), nullptr);
  EXPECT_EQ(Find(r, "/dev/ttyUSB7")->usbId, "");

  // A machine with none of the folders at all.
  sys.root = tree.at("/nothing-here");
  const Report empty = Run();
  EXPECT_TRUE(empty.ports.empty());
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(empty.map[static_cast<size_t>(n)], "");
}

TEST_F(PortDoctor, UnreadableEntriesBecomeNotes) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads everything";
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"));
  tree.process(3000, "sshd");
  ::chmod(tree.at("/proc/3000/fd").c_str(), 0);
  std::filesystem::create_directories(tree.at("/dev/serial/by-id"));
  ::chmod(tree.at("/dev/serial/by-id").c_str(), 0);

  const Report r = Run();
  ::chmod(tree.at("/proc/3000/fd").c_str(), 0755);
  ::chmod(tree.at("/dev/serial/by-id").c_str(), 0755);
  ASSERT_NE(Find(r, "/dev/ttyUSB0"), nullptr);
  EXPECT_EQ(Find(r, "/dev/ttyUSB0")->access, Access::Ok);
  std::string notes;
  for (const auto& n : r.notes) notes += n + "\n";
  EXPECT_NE(notes.find("1 processes of other users could not be examined"), std::string::npos) << notes;
  EXPECT_NE(notes.find("/dev/serial/by-id could not be read"), std::string::npos) << notes;
}

TEST_F(PortDoctor, DetailsOfAPortSayWhatItIsAndWhatElseThereIs) {
  tree.usbSerial("ttyUSB1", tree.usbDevice("1-2", "1a86", "7523", "", "USB Serial", ""));
  tree.byId("usb-1a86_USB_Serial-if00-port0", "ttyUSB1");
  const Report r = Run();
  // Port 1 has no device, but an adapter is there as port 2.
  const std::string one = ports::PortDetails(r, 1);
  EXPECT_NE(one.find("Port 1 stands for no device"), std::string::npos) << one;
  EXPECT_NE(one.find("/dev/ttyUSB1, USB 1a86:7523 USB Serial, ok (port 2)"), std::string::npos) << one;
  const std::string two = ports::PortDetails(r, 2);
  EXPECT_NE(two.find("Port 2: /dev/ttyUSB1"), std::string::npos) << two;
  EXPECT_NE(two.find("/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"), std::string::npos) << two;
  EXPECT_NE(ports::PortDetails(r, 0).find("numbered 1 to 9"), std::string::npos);
}

TEST(ResolveBelow, FollowsLinksInsideTheRoot) {
  TempDir dir;
  FakeDeviceTree tree(dir.str());
  tree.node("ttyUSB0");
  tree.byId("rel", "ttyUSB0");
  tree.link("/dev/serial/by-id/abs", "/dev/ttyUSB0");  // absolute: taken below the root
  tree.link("/dev/serial/by-id/chain", "abs");
  tree.link("/dev/serial/by-id/gone", "../../ttyUSB5");
  std::string dangling;
  for (const char* l : {"rel", "abs", "chain"})
    EXPECT_EQ(ports::ResolveBelow(tree.root(), std::string("/dev/serial/by-id/") + l), "/dev/ttyUSB0") << l;
  EXPECT_EQ(ports::ResolveBelow(tree.root(), "/dev/serial/by-id/gone", &dangling), "");
  EXPECT_EQ(dangling, "/dev/ttyUSB5");
  EXPECT_EQ(ports::ResolveBelow(tree.root(), "relative/path"), "");
}

}  // namespace
}  // namespace burnwell
