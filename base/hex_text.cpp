#include "base/hex_text.h"

namespace burnwell {

int HexToDec(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int VerifyHEX(std::string_view text) {
  if (text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const int d = HexToDec(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

char CheckASCII(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return c;
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 'A');
  return '-';
}

char ToHex(int v) {
  if (v >= 0 && v <= 9) return static_cast<char>('0' + v);
  if (v >= 10 && v <= 14) return static_cast<char>('A' + v - 10);
  return 'F';
}

std::string MyIntToHex(int v, int digits) {
  std::string out;
  if (digits == 4) {
    out += ToHex(v / 4096);
    out += ToHex((v / 256) % 16);
  }
  out += ToHex((v % 256) / 16);
  out += ToHex(v % 16);
  return out;
}

std::string CheckSum(std::string_view recordText) {
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < recordText.size(); i += 2) {
    const int hi = HexToDec(CheckASCII(recordText[i]));
    const int lo = HexToDec(CheckASCII(recordText[i + 1]));
    if (hi >= 0 && lo >= 0) sum += static_cast<unsigned>(hi * 16 + lo);
  }
  return HexN((0x100 - sum % 0x100) % 0x100, 2);
}

char DecToASCII(int value) { return ToHex(value); }

std::string HexN(unsigned v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[v & 0xF];
    v >>= 4;
  }
  return out;
}

}  // namespace burnwell
