// The Telnet / RFC 2217 client codec takes any bytes from a server without
// harm: the result does not depend on how the bytes are cut into reads, the
// answers are whole 3-byte negotiation commands, and data escaped for the
// wire comes back unchanged. Network addresses: whatever parses, prints as
// an address that parses to the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/network_address.h"
#include "serial/rfc2217_codec.h"

using namespace burnwell;
using namespace burnwell::rfc2217;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t cut = data[0] % size;
  ++data;
  --size;

  ClientCodec whole, split;
  whole.Greeting();
  split.Greeting();
  Bytes d1, r1, d2, r2;
  whole.Receive(data, size, d1, r1);
  split.Receive(data, cut > size ? size : cut, d2, r2);
  split.Receive(data + (cut > size ? size : cut), size - (cut > size ? size : cut), d2, r2);
  if (d1 != d2 || r1 != r2) __builtin_trap();
  if (d1.size() > size || r1.size() % 3 != 0) __builtin_trap();
  for (size_t i = 0; i < r1.size(); i += 3)
    if (r1[i] != kIac || r1[i + 1] < kWill) __builtin_trap();

  Bytes wire;
  EscapeData(data, size, wire);
  ClientCodec back;
  Bytes d3, r3;
  back.Receive(wire.data(), wire.size(), d3, r3);
  if (d3 != Bytes(data, data + size) || !r3.empty()) __builtin_trap();

  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto a = ParseNetworkAddress(text)) {
    const auto again = ParseNetworkAddress(a->text());
    if (!again || again->host != a->host || again->port != a->port || again->scheme != a->scheme) __builtin_trap();
  }
  return 0;
}
