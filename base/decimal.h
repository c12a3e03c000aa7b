#pragma once
// The one decimal number parser of the program: pro.dat's numbers, the port
// number on the command line, and the decimal values and list/fuse numbers of
// the chip list all go through it.
//
// Accepted, in this order:
//   - any number of blanks and tabs (only these two) in front;
//   - an optional '+' or '-';
//   - one or more ASCII digits '0'..'9' (leading zeros are allowed);
//   - any number of blanks and tabs behind.
// Nothing else: no hex or octal prefix, no blank between the sign and the
// digits, no blank inside the digits, no other white space (CR, LF, vertical
// tab), no thousands separator. The value must fit an int: -2147483648 and
// 2147483647 are accepted, one beyond either is refused, and so is any length
// of digits that overflows.
//
// On success `value` is set and the result is true; on failure `value` is left
// as it was.
//
// The chip list's values never carry blanks or tabs when they get here (its
// header lines are normalised and its LIST/FUSE words end at the first blank
// or control character), so the blanks rule matters only to pro.dat, which a
// user may edit by hand, and to the command line.
#include <string_view>

namespace burnwell {

[[nodiscard]] bool ParseDecimal(std::string_view text, int& value);

}  // namespace burnwell
