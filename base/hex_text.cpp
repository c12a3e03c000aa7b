#include "base/hex_text.h"

namespace burnwell {

int HexToDec(char c) { return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c); }

std::optional<uint64_t> HexDigitsValue(std::string_view digits, size_t maxDigits) {
  if (digits.empty() || digits.size() > maxDigits || digits.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  return value;
}

int VerifyHEX(std::string_view text) {
  if (text.empty()) return 0;
  const auto value = HexDigitsValue(text, 6);
  return value ? static_cast<int>(*value) : -1;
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
