#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "serial/port_map.h"

namespace burnwell {
namespace {

PortMap Map(std::map<std::string, std::string> env, std::set<std::string> nodes) {
  return PortMap(
      [env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      [nodes](const std::string& path) { return nodes.count(path) > 0; });
}

TEST(PortMap, DefaultIsTheNthUsbAdapter) {
  const PortMap m = Map({}, {"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyUSB2", "/dev/ttyACM2", "/dev/ttyS0"});
  EXPECT_EQ(m.Resolve(1).path, "/dev/ttyUSB0");
  EXPECT_EQ(m.Resolve(2).path, "/dev/ttyACM1");  // no ttyUSB1: the CDC-ACM device of that number
  EXPECT_EQ(m.Resolve(3).path, "/dev/ttyUSB2");  // ttyUSB wins when both exist
  EXPECT_EQ(m.Resolve(4).path, "/dev/ttyUSB3");  // nothing there: opening it fails
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(m.Resolve(n).path.find("ttyS"), std::string::npos);
}

TEST(PortMap, NumbersOutsideOneToNineNameNothing) {
  const PortMap m = Map({}, {});
  for (int n : {-1, 0, 11}) {
    EXPECT_EQ(m.Resolve(n).kind, PortTarget::None);
    EXPECT_FALSE(m.Resolve(n).error.empty());
  }
  // but the virtual board's own number
  EXPECT_EQ(m.Resolve(kVirtualBoardPort).kind, PortTarget::Virtual);
  EXPECT_EQ(m.Resolve(kVirtualBoardPort).text(), "virtual:R340-S");
}

TEST(PortMap, EnvironmentOverrides) {
  const PortMap m = Map({{"BURNWELL_PORT1", "/dev/ttyACM0"},
                         {"BURNWELL_PORT2", "virtual"},
                         {"BURNWELL_PORT3", "virtual:r450"},
                         {"BURNWELL_PORT4", "virtual:R999"},
                         {"BURNWELL_PORT5", " /dev/pts/7 "},
                         {"BURNWELL_PORT6", ""},
                         {"BURNWELL_PORT0", "/dev/null"}},
                        {});
  EXPECT_EQ(m.Resolve(1).text(), "/dev/ttyACM0");
  EXPECT_EQ(m.Resolve(2).kind, PortTarget::Virtual);
  EXPECT_EQ(m.Resolve(2).text(), "virtual:R340-S");
  EXPECT_EQ(m.Resolve(3).model, 3);
  EXPECT_EQ(m.Resolve(4).kind, PortTarget::None);
  EXPECT_NE(m.Resolve(4).error.find("R999"), std::string::npos);
  EXPECT_EQ(m.Resolve(5).path, "/dev/pts/7");
  EXPECT_EQ(m.Resolve(6).path, "/dev/ttyUSB5");  // an empty override is no override
  EXPECT_EQ(m.Resolve(0).kind, PortTarget::None);
}

TEST(PortMap, VirtualBoardsOfEveryModelInAnyCase) {
  struct Case {
    const char* value;
    int model;
    const char* text;  // what the port dialog shows
  };
  const Case cases[] = {
      {"virtual:R210", 0, "virtual:R210"},
      {"virtual:r340-s", 1, "virtual:R340-S"},
      {"virtual:R340-t", 2, "virtual:R340-T"},
      {"virtual:R450:/tmp/chip.state", 3, "virtual:R450:/tmp/chip.state"},
      {"virtual:R560", 4, "virtual:R560"},
      {"virtual:r670", 5, "virtual:R670"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const PortTarget t = PortMap::Parse(c.value);
    EXPECT_EQ(t.kind, PortTarget::Virtual);
    EXPECT_EQ(t.model, c.model);
    EXPECT_EQ(t.text(), c.text);
  }
  for (const char* value : {"virtual:", "virtual:R340", "virtual:R2100", "virtual:R450:"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(PortMap::Parse(value).kind, PortTarget::None);
    EXPECT_NE(PortMap::Parse(value).error.find(value), std::string::npos);
  }
}

TEST(PortMap, SetOverrideReplacesAndRemoves) {
  PortMap m = Map({{"BURNWELL_PORT1", "virtual"}}, {});
  m.SetOverride(1, "/dev/pts/3");
  EXPECT_EQ(m.Resolve(1).path, "/dev/pts/3");
  m.SetOverride(1, "");
  EXPECT_EQ(m.Resolve(1).path, "/dev/ttyUSB0");
}

TEST(PortMap, NetworkAddressesAndMalformedOnes) {
  const PortMap m = Map({{"BURNWELL_PORT1", "rfc2217://rack-3:4001"},
                         {"BURNWELL_PORT2", " socket://10.0.0.7:2000 "},
                         {"BURNWELL_PORT3", "rfc2217://rack-3"},
                         {"BURNWELL_PORT4", "rfc2217://rack-3:70000"},
                         {"BURNWELL_PORT5", "ftp://rack-3:21"},
                         {"BURNWELL_PORT6", "rfc2217://:4001"}},
                        {});
  EXPECT_EQ(m.Resolve(1).kind, PortTarget::Network);
  EXPECT_EQ(m.Resolve(1).text(), "rfc2217://rack-3:4001");  // what the port dialog shows
  EXPECT_EQ(m.Resolve(2).kind, PortTarget::Network);
  EXPECT_EQ(m.Resolve(2).text(), "socket://10.0.0.7:2000");
  for (int n : {3, 4, 5, 6}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(m.Resolve(n).kind, PortTarget::None);  // never taken for a device path
    EXPECT_FALSE(m.Resolve(n).error.empty());
  }
}

}  // namespace
}  // namespace burnwell
