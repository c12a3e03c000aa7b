#pragma once
// Port numbers 1..9 to devices.
//
// Without an override, port n is the n-th USB serial adapter: /dev/ttyUSB<n-1>
// (FTDI, CP210x, CH340 and other converter chips), or /dev/ttyACM<n-1> (boards
// that speak USB CDC-ACM themselves) when there is no ttyUSB node of that
// number. The choice depends only on which device nodes exist, so the same
// set of adapters always gives the same numbers. Built-in UARTs (/dev/ttyS*)
// are never chosen by default: on many machines ttyS0 is a console or a
// virtual machine's own port, and opening it by accident can disturb it.
//
// BURNWELL_PORT<n> overrides port n: a device path (any serial device,
// pseudo-terminals included, or a /dev/serial/by-id/... link, which stays the
// same when the adapter is plugged in again; links are followed when the port
// opens), or "virtual" / "virtual:MODEL" / "virtual:MODEL:FILE" for the
// in-process virtual board (MODEL one of R210 R340-S R340-T R450 R560 R670;
// R340-S when left out, the model the program starts with; FILE keeps the
// simulated chip between runs), or a board on
// another machine: "rfc2217://HOST:PORT" (a Telnet Com Port Control server
// such as ser2net) or "socket://HOST:PORT" (raw TCP, no line control).
#include <array>
#include <functional>
#include <optional>
#include <string>

namespace burnwell {

// The port number of the in-process virtual board, chosen in the Port dialog
// as "V": a number of its own beside 1..9, so that no device number is taken.
inline constexpr int kVirtualBoardPort = 10;

struct PortTarget {
  enum Kind { None, Device, Virtual, Network };
  Kind kind = None;
  std::string path;   // Device: the device node; Network: the address as written;
                      // Virtual: the chip's state file, "" for a fresh chip every time
  int model = 1;      // Virtual: the board model
  std::string error;  // None: why the port names nothing usable

  // "/dev/ttyUSB0", "virtual:R210", "rfc2217://rack-3:4001", or "" for None.
  std::string text() const;
};

class PortMap {
 public:
  using Lookup = std::function<std::optional<std::string>(const std::string& name)>;
  using Exists = std::function<bool(const std::string& path)>;

  // Overrides from the process environment; device nodes checked on the file system.
  static PortMap FromEnvironment();
  // The same with the environment and the file system supplied (for tests).
  PortMap(Lookup environment, Exists exists);
  PortMap();  // no overrides, the real file system

  // What port n stands for right now (devices come and go, so this is asked
  // at every open). kVirtualBoardPort is the virtual board (R340-S, a fresh
  // chip); other numbers outside 1..9 give None.
  PortTarget Resolve(int port) const;
  // Set or remove (empty value) the override of port n.
  void SetOverride(int port, const std::string& value);
  // Whether port n has an override (BURNWELL_PORT<n> or SetOverride).
  bool Overridden(int port) const { return port >= 1 && port <= 9 && m_overrides[static_cast<size_t>(port)].has_value(); }
  // Parse one override value.
  static PortTarget Parse(const std::string& value);

  static constexpr const char* kEnvPrefix = "BURNWELL_PORT";
  static constexpr int kDefaultVirtualModel = 1;

 private:
  std::array<std::optional<std::string>, 10> m_overrides{};
  Exists m_exists;
};

}  // namespace burnwell
