// Output names that Windows would write under another name: a trailing dot or blank is dropped
// there ("x.img." is "x.img"), so the check of an output path refuses them on Windows, where the
// success line would name another file; other systems keep every such name as it is.
#include <gtest/gtest.h>

#include <string>

#include "file_io.h"
#include "message_text.h"
#include "path_text.h"
#include "temp_dir.h"

namespace qv {
namespace {

TEST(OutputNames, ANameWindowsWouldShortenIsRefusedThere) {
#ifdef _WIN32
  constexpr bool WINDOWS = true;
#else
  constexpr bool WINDOWS = false;
#endif
  const test::temp_dir dir;
  const struct {
    const char* name;
    bool changed_by_windows;
  } cases[] = {
      {"x.img", false}, {"x.y.img", false}, {".hidden", false}, {"x.img.", true},
      {"x.img ", true}, {"x.img. .", true}, {"x.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / path_from_utf8(c.name);
    const auto checked = check_output_path(path);
    if (WINDOWS && c.changed_by_windows) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, shown(path) + " ends in a dot or a blank, which Windows leaves out of a file name");
    } else {
      EXPECT_TRUE(checked) << checked.error().message;
    }
  }
}

}  // namespace
}  // namespace qv
