#include "base/host_name.h"

#include <unistd.h>

namespace burnwell {

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

}  // namespace burnwell
