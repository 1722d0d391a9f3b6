/*
 * Checks where the program's pictures are read from, using real files in two temporary
 * directories, one made the working directory and one standing for the program's own. Toolbar
 * pictures may come from either, with the working directory first, while the window icon has a
 * single source. Results are compared as optional strings, so a missing file and an empty one stay
 * distinct.
 */
#include "program_pictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "temp_dir.h"
#include "working_directory.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the lookup reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::string> Text(const std::optional<qv::byte_vector>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

using qv::test::WorkingDirectory;

// A toolbar picture is looked for by its relative path from the working directory, then beside
// the program; only a regular file counts as found.
TEST(ProgramPictures, ToolPicturesComeFromTheWorkingDirectoryElseFromBesideTheProgram) {
  const struct {
    const char* name;
    const char* in_working_directory;  // nullptr: nothing; "/": a directory
    const char* beside_program;        // the same
    std::optional<std::string> read;
  } cases[] = {
      {"both: the working directory's", "working", "program", "working"},
      {"only beside the program", nullptr, "program", "program"},
      {"only in the working directory", "working", nullptr, "working"},
      {"a directory in the way is passed over", "/", "program", "program"},
      {"neither", nullptr, nullptr, std::nullopt},
      {"a directory beside the program is none", nullptr, "/", std::nullopt},
      {"an empty file is read as it is", "", "program", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qv::test::temp_dir working;
    const qv::test::temp_dir program;
    // Declared after both directories, so it is destroyed before they are.
    const WorkingDirectory in(working.path());
    const auto place = [](const fs::path& path, const char* content) {
      if (content == nullptr) return;
      // The null test above has to come first, since a std::string cannot be built from nullptr.
      // An empty string falls through to Write and makes an empty file.
      if (std::string(content) == "/") {
        fs::create_directories(path);
      } else {
        Write(path, content);
      }
    };
    place(working / "icon" / "hide.png", c.in_working_directory);
    place(program / "icon" / "hide.png", c.beside_program);
    EXPECT_EQ(Text(ReadToolPicture("icon/hide.png", program.path())), c.read);
  }
}

TEST(ProgramPictures, TheWindowIconComesFromBesideTheProgramOnly) {
  const qv::test::temp_dir working;
  const qv::test::temp_dir program;
  const WorkingDirectory in(working.path());
  Write(working / "icon" / "main.ico", "working");
  EXPECT_EQ(ReadWindowIcon(program.path()), std::nullopt);
  // The explicit length keeps all four bytes; without it the string would end at the leading zero
  // and be empty.
  Write(program / "icon" / "main.ico", std::string("\0\0\1\0", 4));
  EXPECT_EQ(Text(ReadWindowIcon(program.path())), std::string("\0\0\1\0", 4));
}

}  // namespace
}  // namespace zonewright
