#pragma once
// The board models and the firmware protocol this program speaks.
#include <cctype>
#include <string_view>

namespace burnwell {

inline constexpr const char* kProtocolName = "P018";
inline constexpr int kModelCount = 6;  // models 0..5

// Board model names by index; any index outside 0..4 names model 5.
inline const char* ModelName(int model) {
  constexpr const char* kNames[] = {"R210", "R340-S", "R340-T", "R450", "R560", "R670"};
  return (model >= 0 && model <= 4) ? kNames[model] : kNames[5];
}

// The model a name stands for, in any case ("r450" is model 3); -1 for none.
inline int BoardModelFromName(std::string_view name) {
  for (int model = 0; model < kModelCount; ++model) {
    const std::string_view known = ModelName(model);
    bool same = known.size() == name.size();
    for (size_t k = 0; same && k < known.size(); ++k)
      same = std::toupper(static_cast<unsigned char>(name[k])) == known[k];
    if (same) return model;
  }
  return -1;
}

}  // namespace burnwell
