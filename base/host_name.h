#pragma once
// The name of this computer, as the serial store and the serial runs record
// who holds a number.
#include <string>

namespace burnwell {

// The host name; "localhost" when the system will not say.
std::string HostName();

}  // namespace burnwell
