#pragma once
// Hexadecimal text helpers shared by the chip file, the HEX reader and writer,
// the code view and the protocol messages. All output is upper case.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace burnwell {

// Value of one to six hex digits in either case; -1 for any other character or
// more than six digits; 0 for an empty text.
int VerifyHEX(std::string_view text);

// The value of every character as a hex digit in either case; -1 for anything
// else. A table: the HEX reader looks at every character of files with
// thousands of records.
inline constexpr std::array<int8_t, 256> kHexDigitValue = [] {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
  return t;
}();

// One hex digit in either case to 0..15, anything else -1.
inline int HexDigitValue(char c) { return kHexDigitValue[static_cast<unsigned char>(c)]; }

// The value of 1 to `maxDigits` (at most 16) hex digits in either case, no
// prefix; nothing for an empty text, too many digits or any other character.
std::optional<uint64_t> HexDigitsValue(std::string_view digits, size_t maxDigits);

// One upper-case hex digit to 0..15, anything else -1 (lower case too).
int HexToDec(char c);

// "0"-"9" and "A"-"F" as they are, "a"-"f" upper-cased, anything else '-'.
char CheckASCII(char c);

// The digit of v for v = 0..14; 'F' for every other value.
char ToHex(int v);

// Two digits of the low byte (digits == 2) or four digits (digits == 4, where a
// value of 0x10000 and above keeps 'F' as its first digit).
std::string MyIntToHex(int v, int digits);

// Checksum of an Intel HEX record text (no colon): two digits of
// (0x100 - sum of its bytes mod 0x100) mod 0x100.
std::string CheckSum(std::string_view recordText);

// 0..9 -> '0'..'9', 10..14 -> 'A'..'E', anything else 'F'.
char DecToASCII(int value);

// Upper-case hex of v with exactly `digits` digits (no truncation rules).
std::string HexN(unsigned v, int digits);

}  // namespace burnwell
