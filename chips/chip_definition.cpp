#include "chips/chip_definition.h"

namespace burnwell {

namespace {
struct CoreTypeRow {
  const char* name;
  int number;
};
constexpr CoreTypeRow kCoreTypes[] = {
    {"BIT16_C", BIT16_C}, {"BIT16_A", BIT16_A}, {"BIT16_B", BIT16_B}, {"BIT12_A", BIT12_A}, {"BIT12_B", BIT12_B},
    {"BIT14_A", BIT14_A}, {"BIT14_B", BIT14_B}, {"BIT14_C", BIT14_C}, {"BIT14_D", BIT14_D}, {"BIT14_E", BIT14_E},
    {"BIT14_F", BIT14_F}, {"BIT14_G", BIT14_G}, {"BIT14_H", BIT14_H},
};
}  // namespace

int CoreTypeFromKeyword(const std::string& keyword) {
  for (const auto& row : kCoreTypes)
    if (keyword == row.name) return row.number;
  return -1;
}

const char* CoreTypeName(int coreType) {
  for (const auto& row : kCoreTypes)
    if (row.number == coreType) return row.name;
  return "?";
}

int RomBlankForCoreType(int coreType) {
  switch (coreType) {
    case BIT16_C:
    case BIT16_A:
    case BIT16_B:
      return 0xFFFF;
    case BIT12_A:
    case BIT12_B:
    case BIT14_H:
      return 0x0FFF;
    default:
      return 0x3FFF;
  }
}

}  // namespace burnwell
