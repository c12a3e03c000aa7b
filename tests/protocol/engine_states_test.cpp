// The engine's dispatch: every state belongs to exactly one step.
#include <gtest/gtest.h>

#include <string>

#include "protocol/engine_states.h"

namespace burnwell::testing {
namespace {

TEST(EngineStates, EveryStateHasExactlyOneOwner) {
  for (int s = 0; s < kStateCount; ++s) {
    int owners = 0;
    for (const StateOwner& o : kStateOwners)
      if (static_cast<int>(o.state) == s) ++owners;
    EXPECT_EQ(owners, 1) << "state number " << s;
  }
  EXPECT_EQ(std::size(kStateOwners), static_cast<size_t>(kStateCount));
  for (const StateOwner& o : kStateOwners) EXPECT_EQ(kOwnerOf[static_cast<size_t>(o.state)], o.owner);
}

}  // namespace
}  // namespace burnwell::testing
