// A board's stable name: the by-id link or the adapter's serial number for a
// USB adapter, HOST:PORT for a remote board, whatever socket it sits in.
#include <gtest/gtest.h>

#include "serial/board_identity.h"

namespace burnwell::ports {
namespace {

Report Machine() {
  Report r;
  PortEntry ftdi;
  ftdi.path = "/dev/ttyUSB0";
  ftdi.byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  ftdi.usbId = "0403:6001";
  ftdi.serial = "A50285BI";
  PortEntry noLink;
  noLink.path = "/dev/ttyUSB1";
  noLink.usbId = "10c4:ea60";
  noLink.serial = "0001";
  PortEntry bare;
  bare.path = "/dev/ttyS0";
  r.ports = {ftdi, noLink, bare};
  return r;
}

TEST(BoardIdentity, FollowsTheAdapterNotTheSocket) {
  const Report r = Machine();
  struct Case {
    const char* port;
    const char* device;
    int position;
    const char* identity;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0", 1, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyUSB0", 2,
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"/dev/ttyUSB1", "/dev/ttyUSB1", 1, "usb:10c4:ea60:0001"},
      {"/dev/ttyS0", "/dev/ttyS0", 1, "/dev/ttyS0"},
      {"/dev/pts/7", "/dev/pts/7", 3, "/dev/pts/7"},
      {"rfc2217://rack-3:4001", "", 1, "rack-3:4001"},
      {"socket://[::1]:4002", "", 1, "[::1]:4002"},
      {"virtual", "", 2, "virtual#2"},
      {"virtual:R450:/tmp/chip.state", "", 2, "virtual:R450:/tmp/chip.state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(BoardIdentity(PortMap::Parse(c.port), c.device, r, c.position), c.identity);
  }
}

}  // namespace
}  // namespace burnwell::ports
