// The form of a path that Windows' file calls take beyond MAX_PATH: given only to long paths,
// built from the full (normalised) path, never twice, never to a device.
#include <gtest/gtest.h>

#include <string>

#include "extended_length_path.h"

namespace qv::test {
namespace {

// A folder name that, with a drive and a file name, makes a full path too long for the plain form.
const std::wstring LONG_FOLDER(250, L'd');

// A full path of exactly `length` characters on drive C:.
std::wstring full_path_of_length(std::size_t length) { return L"C:\\" + std::wstring(length - 3, L'x'); }

TEST(ExtendedLengthPath, IsGivenToLongFullPathsOnly) {
  const struct {
    std::wstring path;
    std::wstring full;  // what GetFullPathNameW gives for `path`
    std::wstring expected;
  } cases[] = {
      {L"out.img", L"C:\\work\\out.img", L"out.img"},
      {L"C:\\work\\out.img", L"C:\\work\\out.img", L"C:\\work\\out.img"},
      // A short relative path whose full path is long: the full path, prefixed.
      {L"stages\\ddr.bin", L"C:\\" + LONG_FOLDER + L"\\stages\\ddr.bin",
       L"\\\\?\\C:\\" + LONG_FOLDER + L"\\stages\\ddr.bin"},
      // "/", "." and ".." as written would reach the file system unresolved: the normalised full path goes.
      {L"C:/" + LONG_FOLDER + L"/./a/../out.img", L"C:\\" + LONG_FOLDER + L"\\out.img",
       L"\\\\?\\C:\\" + LONG_FOLDER + L"\\out.img"},
      {L"\\\\server\\share\\" + LONG_FOLDER, L"\\\\server\\share\\" + LONG_FOLDER,
       L"\\\\?\\UNC\\server\\share\\" + LONG_FOLDER},
      // Device names and device forms stay as written, at any length.
      {L"nul", L"\\\\.\\nul", L"nul"},
      {L"//?/C:/" + LONG_FOLDER, L"\\\\?\\C:\\" + LONG_FOLDER, L"\\\\?\\C:\\" + LONG_FOLDER},
      // The limit: the longest plain full path stays plain, one more character takes the prefix.
      {full_path_of_length(LONGEST_PLAIN_PATH), full_path_of_length(LONGEST_PLAIN_PATH),
       full_path_of_length(LONGEST_PLAIN_PATH)},
      {full_path_of_length(LONGEST_PLAIN_PATH + 1), full_path_of_length(LONGEST_PLAIN_PATH + 1),
       L"\\\\?\\" + full_path_of_length(LONGEST_PLAIN_PATH + 1)},
      // No full path to be had (GetFullPathNameW failed and gave the path back): the path as it is,
      // since the extended form of a relative path names nothing.
      {LONG_FOLDER + L"\\out.img", LONG_FOLDER + L"\\out.img", LONG_FOLDER + L"\\out.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(system_path(c.path, [&](std::wstring_view) { return c.full; }), c.expected);
  }
}

TEST(ExtendedLengthPath, LeavesExtendedAndDevicePathsUntouchedWithoutAskingForTheirFullPath) {
  const std::wstring paths[] = {L"\\\\?\\C:\\" + LONG_FOLDER + L"\\a\\..\\out.img",
                                L"\\\\?\\UNC\\server\\share\\" + LONG_FOLDER, L"\\\\.\\COM1",
                                L"\\??\\C:\\" + LONG_FOLDER};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    bool asked = false;
    EXPECT_EQ(system_path(path,
                          [&](std::wstring_view) {
                            asked = true;
                            return std::wstring(L"C:\\elsewhere");
                          }),
              path);
    EXPECT_FALSE(asked);
  }
}

}  // namespace
}  // namespace qv::test
