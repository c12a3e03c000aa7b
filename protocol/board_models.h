#pragma once
// The board models and the firmware protocol this program speaks.
namespace burnwell {

inline constexpr const char* kProtocolName = "P018";
inline constexpr int kModelCount = 6;  // models 0..5

// Board model names by index; any index outside 0..4 names model 5.
inline const char* ModelName(int model) {
  constexpr const char* kNames[] = {"R210", "R340-S", "R340-T", "R450", "R560", "R670"};
  return (model >= 0 && model <= 4) ? kNames[model] : kNames[5];
}

}  // namespace burnwell
