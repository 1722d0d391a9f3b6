// A failure passed up through the layers keeps its message and gathers the steps it passed.
#include <gtest/gtest.h>

#include <string>

#include "result.h"

namespace {

using qv::result;

result<int> read_number(bool broken) {
  if (broken) return qv::fail("0xZZ is not a number");
  return 7;
}

// QV_TRY_IN yields the value on success; on failure it leaves the function with the step added.
result<int> read_row(bool broken) { return QV_TRY_IN("reading row 3", read_number(broken)) + 1; }

result<int> load(bool broken, int& steps_built) {
  // Counts its calls, so the tests can see whether the step text was built.
  const auto step = [&] {
    ++steps_built;
    return std::string("loading a.txt");
  };
  return QV_TRY_IN(step(), read_row(broken)) * 2;
}

TEST(Failure, GathersTheStepsItPassesOutermostFirstAndKeepsItsMessage) {
  int steps_built = 0;
  const auto loaded = load(true, steps_built);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "0xZZ is not a number");
  // read_row adds its step first, then load puts its own in front.
  EXPECT_EQ(loaded.error().steps, (std::vector<std::string>{"loading a.txt", "reading row 3"}));
  EXPECT_EQ(loaded.error().full_text(), "loading a.txt: reading row 3: 0xZZ is not a number");
}

TEST(Failure, AValuePassesWithoutBuildingAStep) {
  int steps_built = 0;
  const auto loaded = load(false, steps_built);
  ASSERT_TRUE(loaded);
  // read_number gives 7, read_row makes it 8 and load doubles it to 16.
  EXPECT_EQ(*loaded, 16);
  // The step expression is not evaluated on success.
  EXPECT_EQ(steps_built, 0);
  EXPECT_EQ(qv::within("never shown", result<int>(5)).value(), 5);
}

}  // namespace
