#include "app/app_state.h"

namespace burnwell {

const char* ModelName(int model) {
  static const char* const kNames[] = {"R210", "R340-S", "R340-T", "R450", "R560", "R670"};
  return (model >= 0 && model <= 4) ? kNames[model] : kNames[5];
}

}  // namespace burnwell
