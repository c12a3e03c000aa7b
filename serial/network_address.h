#pragma once
// A board reached over the network: "rfc2217://HOST:PORT" (a Telnet Com Port
// Control server such as ser2net, with line settings and DTR) or
// "socket://HOST:PORT" (raw TCP: bytes only, no line control). HOST is a name,
// an IPv4 address or an IPv6 address in brackets ("[::1]").
#include <cstdint>
#include <optional>
#include <string>

namespace burnwell {

struct NetworkAddress {
  enum Scheme { Rfc2217, Raw };
  Scheme scheme = Rfc2217;
  std::string host;   // without brackets
  uint16_t port = 0;  // 1..65535

  // The address as it is written ("rfc2217://rack-3:4001").
  std::string text() const;
};

// Whether `value` is written as a network address at all (SCHEME://...), well
// formed or not.
bool LooksLikeNetworkAddress(const std::string& value);

// The address, or nothing with `error` saying what is wrong with it.
std::optional<NetworkAddress> ParseNetworkAddress(const std::string& value, std::string* error = nullptr);

}  // namespace burnwell
