#pragma once
// A made-up machine for the port doctor: a folder laid out like /dev,
// /sys/class/tty, /sys/bus/usb/devices, /proc and /etc/group, with links as
// the kernel and udev make them (relative, so they resolve inside the folder).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace burnwell::testing {

class FakeDeviceTree {
 public:
  explicit FakeDeviceTree(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  }

  const std::string& root() const { return root_; }
  std::string at(const std::string& path) const { return root_ + path; }

  void file(const std::string& path, const std::string& contents, unsigned mode = 0644) const {
    std::filesystem::create_directories(std::filesystem::path(at(path)).parent_path());
    std::ofstream(at(path), std::ios::binary) << contents;
    ::chmod(at(path).c_str(), mode);
  }
  void link(const std::string& path, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(at(path)).parent_path());
    std::filesystem::create_symlink(target, at(path));
  }
  // The group of the device nodes: the test's own, or 20 when the test runs
  // as root (a device of the root group is a case of its own).
  static unsigned gid() { return ::geteuid() == 0 ? 20u : static_cast<unsigned>(::getegid()); }

  // A device node (a plain file here, owned by the test's user and gid()).
  void node(const std::string& name, unsigned mode = 0660) const {
    file("/dev/" + name, "", mode);
    if (::geteuid() == 0 && ::chown(at("/dev/" + name).c_str(), static_cast<uid_t>(-1), gid()) != 0)
      throw std::runtime_error("cannot give " + at("/dev/" + name) + " its group");
  }

  // A USB device on bus 1 at `port` ("1-2"), listed in /sys/bus/usb/devices.
  // Returns its sysfs folder.
  std::string usbDevice(const std::string& port, const std::string& vid, const std::string& pid,
                        const std::string& manufacturer, const std::string& product,
                        const std::string& serial) const {
    const std::string dir = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + port;
    file(dir + "/idVendor", vid + "\n");
    file(dir + "/idProduct", pid + "\n");
    if (!manufacturer.empty()) file(dir + "/manufacturer", manufacturer + "\n");
    if (!product.empty()) file(dir + "/product", product + "\n");
    if (!serial.empty()) file(dir + "/serial", serial + "\n");
    link("/sys/bus/usb/devices/" + port, "../../../devices/pci0000:00/0000:00:14.0/usb1/" + port);
    return dir;
  }

  // A USB serial adapter's port: ttyUSB<n> below the device's first
  // interface, as usb-serial drivers make it; with its /dev node unless told.
  void usbSerial(const std::string& name, const std::string& usbDir, bool withNode = true, unsigned mode = 0660) const {
    const std::string iface = usbDir + "/" + base(usbDir) + ":1.0";
    const std::string ttyDir = iface + "/" + name + "/tty/" + name;
    std::filesystem::create_directories(at(ttyDir));
    link(ttyDir + "/device", "../../../" + name);
    link("/sys/class/tty/" + name, "../.." + ttyDir.substr(4));
    if (withNode) node(name, mode);
  }

  // A board that speaks CDC-ACM itself: ttyACM<n> right below the interface.
  void acm(const std::string& name, const std::string& usbDir) const {
    const std::string iface = usbDir + "/" + base(usbDir) + ":1.0";
    const std::string ttyDir = iface + "/tty/" + name;
    std::filesystem::create_directories(at(ttyDir));
    link(ttyDir + "/device", "../../../" + base(iface));
    link("/sys/class/tty/" + name, "../.." + ttyDir.substr(4));
    node(name);
  }

  // A by-id link as udev makes it: /dev/serial/by-id/NAME -> ../../TARGET.
  void byId(const std::string& name, const std::string& target) const {
    link("/dev/serial/by-id/" + name, "../../" + target);
  }

  // A process with open descriptors (fd number -> what it has open).
  void process(int pid, const std::string& comm, const std::map<int, std::string>& fds = {}) const {
    const std::string dir = "/proc/" + std::to_string(pid);
    file(dir + "/comm", comm + "\n");
    std::filesystem::create_directories(at(dir + "/fd"));
    for (const auto& [fd, target] : fds) link(dir + "/fd/" + std::to_string(fd), target);
  }

 private:
  static std::string base(const std::string& path) { return path.substr(path.rfind('/') + 1); }
  std::string root_;
};

}  // namespace burnwell::testing
