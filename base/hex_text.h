#pragma once
// Hexadecimal text helpers shared by the chip file, the HEX reader and writer,
// the code view and the protocol messages. All output is upper case.
#include <string>
#include <string_view>

namespace burnwell {

// Value of one to six hex digits in either case; -1 for any other character or
// more than six digits; 0 for an empty text.
int VerifyHEX(std::string_view text);

// One upper-case hex digit to 0..15, anything else -1.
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
