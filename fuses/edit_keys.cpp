// Key filters of the small edits.
#include "fuses/edit_keys.h"

namespace burnwell {

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cases the key and accepts backspace, Enter and the hex digits.
bool HexKey(char& key) {
  key = UpperCase(key);
  return key == kBackspace || key == kEnter || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F');
}

}  // namespace

bool IDeditKeyPress(char& key) { return HexKey(key); }

bool OscEditKeyPress(char& key) { return HexKey(key); }

bool BGeditKeyPress(char& key) { return key == kBackspace || key == kEnter || key == '0' || key == '1'; }

bool DbEditKeyPress(char& key) { return HexKey(key); }

}  // namespace burnwell
