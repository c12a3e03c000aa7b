#pragma once
// The port doctor: every serial device of the machine, which port number it
// is, and whether this user can open it now, with the cause and the fix when
// not.
//
// It reads the device tree below a root folder that stands for "/": dev/
// (ttyUSB*, ttyACM*, serial/by-id links), sys/class/tty and sys/bus/usb/devices
// (USB ids and strings), proc/ (which process holds a port, whether brltty
// runs), var/lock and run/lock (lock files), etc/group (group names and
// members) and the udev rules of brltty. Tests hand it a temporary folder laid
// out the same way and a made-up user. Nothing here opens a device: opening a
// serial port raises DTR, which resets a board.
//
// Everything is read defensively: a dangling link, a device that vanishes
// during the scan and an unreadable entry end up in the report (an entry or a
// note), never in an exception.
#include <array>
#include <string>
#include <vector>

#include "serial/port_map.h"

namespace burnwell::ports {

enum class Access { Ok, Denied, Busy, Missing };
// "ok", "denied", "busy", "missing".
const char* AccessName(Access a);

struct PortEntry {
  std::string path;          // the device node, "/dev/ttyUSB0"; empty for an adapter without one
  std::string byId;          // "/dev/serial/by-id/usb-...", empty when none
  std::string usbId;         // vendor:product in hex, "0403:6001"; empty when not USB
  std::string manufacturer;  // from the USB device's strings
  std::string product;
  std::string serial;
  int port = 0;              // the lowest number 1..9 that stands for it, 0 for none
  Access access = Access::Missing;
  std::string hint;          // cause and fix; empty when there is nothing to do
};

struct Report {
  std::vector<PortEntry> ports;
  // What each number 1..9 stands for: a device path, "virtual", or empty when
  // nothing (no override, and the default device does not exist). [0] unused.
  std::array<std::string, 10> map{};
  // Findings about the machine rather than one device (brltty, processes
  // that could not be examined, unreadable folders).
  std::vector<std::string> notes;

  // The entry of port n's device, or null.
  const PortEntry* ForPort(int n) const;
};

// The user the diagnosis is for.
struct Identity {
  unsigned uid = 0;
  std::string user;              // login name, for the commands in hints
  std::vector<unsigned> groups;  // the process's groups, primary and supplementary
  static Identity Current();     // this process
};

struct System {
  std::string root = "/";  // the folder that stands for "/"
  Identity who;
  int selfPid = 0;         // this program: a port it holds itself is not "busy"
  // Ask the kernel too (access(2), which honours ACLs such as udev's
  // uaccess). Only meaningful for the real root and the real user.
  bool kernelAccessCheck = false;
  static System Current();  // the real machine and this process
};

// A device another source knows about (Qt Serial Port's list), merged into
// the report when the scan has not found it.
struct KnownDevice {
  std::string path;
  std::string usbId, manufacturer, product, serial;
};

// Port n's device, as PortMap resolves it, with symbolic links followed below `root`.
PortMap MapBelow(const std::string& root, PortMap::Lookup environment);

// Scans the machine. `map` must look for device nodes below the same root
// (MapBelow), or be the real map when root is "/".
Report Diagnose(const System& sys, const PortMap& map, const std::vector<KnownDevice>& known = {});

// One line about a device for a person: "/dev/ttyUSB0, FTDI FT232R USB UART (A50285BI), ok".
std::string Describe(const PortEntry& e);
// What the report says about port n, for the details of a failed open: the
// device it stands for, its state and the hint, and the notes.
std::string PortDetails(const Report& r, int port);

// A path with its symbolic links followed, every absolute link target taken
// below `root`; the result is a path as the machine sees it ("/dev/ttyUSB0").
// Empty when a link dangles or loops; `dangling` then gets the first target
// that does not exist.
std::string ResolveBelow(const std::string& root, const std::string& path, std::string* dangling = nullptr);

}  // namespace burnwell::ports
