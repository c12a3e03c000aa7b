#include "serial/network_address.h"

#include <cctype>

namespace burnwell {

namespace {

std::optional<NetworkAddress> Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

// RFC 3986's scheme: a letter, then letters, digits, '+', '-' or '.'.
size_t SchemeEnd(const std::string& v) {
  const size_t sep = v.find("://");
  if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(v[0]))) return std::string::npos;
  for (size_t i = 1; i < sep; ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::string::npos;
  }
  return sep;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string NetworkAddress::text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(scheme == Rfc2217 ? "rfc2217://" : "socket://") + (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

bool LooksLikeNetworkAddress(const std::string& value) { return SchemeEnd(value) != std::string::npos; }

std::optional<NetworkAddress> ParseNetworkAddress(const std::string& value, std::string* error) {
  const size_t sep = SchemeEnd(value);
  if (sep == std::string::npos) return Fail(error, "\"" + value + "\" is not written SCHEME://HOST:PORT");
  NetworkAddress a;
  const std::string scheme = Lower(value.substr(0, sep));
  if (scheme == "rfc2217")
    a.scheme = NetworkAddress::Rfc2217;
  else if (scheme == "socket")
    a.scheme = NetworkAddress::Raw;
  else
    return Fail(error, "unknown scheme \"" + value.substr(0, sep) + "://\" (rfc2217:// or socket://)");

  std::string rest = value.substr(sep + 3);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();  // "rfc2217://host:4001/"
  std::string host, port;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return Fail(error, "unclosed '[' in \"" + value + "\"");
    host = rest.substr(1, close - 1);
    if (close + 1 >= rest.size() || rest[close + 1] != ':') return Fail(error, "no port in \"" + value + "\"");
    port = rest.substr(close + 2);
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return Fail(error, "no port in \"" + value + "\"");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string::npos)
      return Fail(error, "an IPv6 host must be written in brackets: \"" + value + "\"");
  }
  if (host.empty()) return Fail(error, "no host in \"" + value + "\"");
  for (const char c : host) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isspace(u) || std::iscntrl(u) || c == '/' || c == '@' || c == '[' || c == ']')
      return Fail(error, "unusable host name in \"" + value + "\"");
  }
  if (port.empty()) return Fail(error, "no port in \"" + value + "\"");
  long number = 0;
  for (const char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return Fail(error, "the port in \"" + value + "\" is not a number");
    number = number * 10 + (c - '0');
    if (number > 65535) break;
  }
  if (number < 1 || number > 65535) return Fail(error, "the port in \"" + value + "\" is outside 1..65535");
  a.host = host;
  a.port = static_cast<uint16_t>(number);
  return a;
}

}  // namespace burnwell
