// The main of the test programs: the environment the tests rely on, with
// defaults for a run outside CTest, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("BURNWELL_TEST_DATA", BURNWELL_TEST_DATA_DIR, 0);
  ::setenv("BURNWELL_SOURCE_DIR", BURNWELL_SOURCE_DIR_PATH, 0);
  ::setenv("BURNWELL_BINARY_DIR", BURNWELL_BINARY_DIR_PATH, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
