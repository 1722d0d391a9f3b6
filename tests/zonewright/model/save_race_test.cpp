// Saving a parameter file against what else happens on the machine: two boards saved at once by
// two processes never share a work file; a hard-linked parameter file on a full disk is never cut;
// a link another user planted in a shared directory is not followed; the file's ACL and extended
// attributes stay. Cases that need root (a small disk of their own, another user's link) skip
// without it. A timeout guards every child: the test fails instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "child_process.h"
#include "file_io.h"
#include "file_system_cases.h"
#include "parameter_file.h"
#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;
using qv::test::NOBODY;

constexpr unsigned TIMEOUT = 20;
constexpr const char* NOT_FOLLOWED = " is a symlink owned by another user in a shared directory; not followed";
const std::string LIST = "CMDLINE:mtdparts=dev:0x800@0x800(uboot),0x2000@0x1000(boot),-@0x3000(userdata:grow)\n";

bool IsRoot() { return ::geteuid() == 0; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The rows of the parameter file at `path` with the first partition renamed, or a reason.
qv::result<std::vector<PartitionRow>> RowsRenamed(const fs::path& path, const std::string& name) {
  auto table = LoadParameterFile(path);
  if (!table) return qv::fail(table.error());
  auto rows = RecordsToRows(table->records);
  rows.at(0).columns[COLUMN_NAME] = name;
  return rows;
}

class SaveRace : public testing::Test {
 protected:
  void SetUp() override { fs::permissions(root_, fs::perms(0755)); }
  qv::test::temp_dir dir_;
  const fs::path& root_ = dir_.path();
};

// ---------- two boards saved at once ----------

struct StartedChild {
  pid_t pid;
  int out;
};

// Runs `work` in a forked child; its text comes back through Finish.
StartedChild StartInChild(const std::function<std::string()>& work) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(TIMEOUT);
    const std::string text = work();
    const ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

std::string Finish(const StartedChild& child) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(child.out);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended abnormally: " << status;
  return text;
}

// Two processes save a parameter.txt each, in two board directories, over and over, each with
// partition names of its own: after every save each file holds the list its own process saved,
// and nothing but parameter.txt is left in either directory.
TEST_F(SaveRace, TwoBoardsSavedAtOnceKeepTheirOwnLists) {
  // Enough saves that two processes sharing one work file clash within a run.
  constexpr int SAVES_EACH = 500;
  const std::string original = "# board settings\n" + LIST;
  // Saves `board`'s file SAVES_EACH times; the first save that went wrong, or nothing.
  const auto saves = [&](const std::string& board) -> std::string {
    const fs::path parameter = root_ / board / "parameter.txt";
    for (int i = 0; i < SAVES_EACH; ++i) {
      const std::string step = board + " save " + std::to_string(i) + ": ";
      const std::vector<std::string> names = {board + std::to_string(i), board + "-boot", "userdata:grow"};
      auto rows = RowsRenamed(parameter, names[0]);
      if (!rows) return step + rows.error().full_text();
      rows->at(1).columns[COLUMN_NAME] = names[1];
      const auto saved = SaveParameterFile(parameter, *rows);
      if (!saved) return step + saved.error().full_text();
      const auto table = LoadParameterFile(parameter);
      if (!table) return step + table.error().full_text();
      std::vector<std::string> found;
      for (const auto& record : table->records) found.push_back(record.name);
      if (found != names) return step + "the file holds " + ReadText(parameter);
    }
    return "";
  };
  for (const char* board : {"a", "b"}) {
    fs::create_directory(root_ / board);
    WriteText(root_ / board / "parameter.txt", original);
  }
  const StartedChild a = StartInChild([&] { return saves("a"); });
  const StartedChild b = StartInChild([&] { return saves("b"); });
  EXPECT_EQ(Finish(a), "");
  EXPECT_EQ(Finish(b), "");
  for (const char* board : {"a", "b"}) {
    SCOPED_TRACE(board);
    EXPECT_EQ(NamesIn(root_ / board), std::vector<std::string>{"parameter.txt"});
    const auto table = LoadParameterFile(root_ / board / "parameter.txt");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->records.at(0).name, board + std::to_string(SAVES_EACH - 1));
  }
}

// ---------- a full disk under a file with two hard links ----------

// A save that makes a parameter file of two hard links one page longer, on a disk where the new
// text fits beside the old file but the page the file itself grows by does not: the save fails and
// both names keep the old text. With one page more it goes through, with the same text as the same
// save of a file with one link on a roomy disk.
TEST_F(SaveRace, AFullDiskNeverCutsAHardLinkedParameterFile) {
  if (!IsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  qv::test::small_disk disk(root_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.failure();
  // Exactly two pages; the longer name makes the text longer by less than a page.
  const std::string old = "# " + std::string(2 * disk.page() - 3 - LIST.size(), '#') + "\n" + LIST;
  ASSERT_EQ(old.size(), 2 * disk.page());
  const fs::path roomy = root_ / "roomy.txt";
  WriteText(roomy, old);
  const auto rows = RowsRenamed(roomy, "uboot-under-a-much-longer-name");
  ASSERT_TRUE(rows.has_value()) << rows.error().full_text();
  const auto roomy_save = SaveParameterFile(roomy, *rows);
  ASSERT_TRUE(roomy_save.has_value()) << roomy_save.error().full_text();
  const std::string expected = ReadText(roomy);
  const std::uint64_t new_pages = disk.pages_of(expected.size());
  ASSERT_EQ(new_pages, disk.pages_of(old.size()) + 1) << "the file grows by one page";

  const fs::path parameter = disk / "parameter.txt";
  const fs::path second = disk / "second.txt";
  const std::vector<std::string> names = {qv::test::small_disk::FILLER, "parameter.txt", "second.txt"};
  const auto save_in_child = [&](bool named) {
    return qv::test::run_in_child(
        [&] {
          qv::use_named_temporaries(named);
          const auto saved = SaveParameterFile(parameter, *rows);
          return saved ? std::string("ok") : saved.error().message;
        },
        {.timeout_seconds = TIMEOUT});
  };
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
    WriteText(parameter, old);
    fs::create_hard_link(parameter, second);

    ASSERT_NO_FATAL_FAILURE(disk.leave_free(new_pages));
    const std::string refused = save_in_child(named);
    EXPECT_TRUE(refused.starts_with("cannot write ")) << refused;
    EXPECT_NE(refused.find("No space left on device"), std::string::npos) << refused;
    EXPECT_EQ(ReadText(parameter), old);
    EXPECT_EQ(ReadText(second), old);
    EXPECT_EQ(fs::hard_link_count(parameter), 2u);
    EXPECT_EQ(NamesIn(disk.path()), names) << "a temporary file was left behind";

    ASSERT_NO_FATAL_FAILURE(disk.leave_free(new_pages + 1));
    EXPECT_EQ(save_in_child(named), "ok");
    EXPECT_EQ(ReadText(parameter), expected);
    EXPECT_EQ(ReadText(second), expected) << "every link sees the new text";
    EXPECT_EQ(fs::hard_link_count(parameter), 2u);
    EXPECT_EQ(NamesIn(disk.path()), names);
    for (const auto& name : names) fs::remove(disk / name);
  }
}

// ---------- a link planted in a shared directory ----------

// In a sticky directory every user may write, owned by root, nobody planted parameter.txt as a
// link to a file of root's: root's save through it is refused and the file is unchanged; root's
// own link in the same directory is followed. With the kernel's protection as found, and on.
TEST_F(SaveRace, APlantedSymlinkInASharedDirectoryIsNotFollowed) {
  if (!IsRoot()) GTEST_SKIP() << "a link of another user needs root";
  const std::string original = "# board settings\n" + LIST;
  const fs::path elsewhere = root_ / "elsewhere";
  const fs::path shared = root_ / "shared";
  fs::create_directory(elsewhere);
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteText(elsewhere / "victim.txt", original);
  WriteText(elsewhere / "mine.txt", original);
  const fs::path planted = shared / "parameter.txt";
  const std::string planting = qv::test::run_in_child(
      [&] {
        return ::symlink((elsewhere / "victim.txt").c_str(), planted.c_str()) == 0 ? std::string()
                                                                                   : std::string(std::strerror(errno));
      },
      {.unprivileged = true, .timeout_seconds = TIMEOUT});
  ASSERT_EQ(planting, "");
  fs::create_symlink(elsewhere / "mine.txt", shared / "mine.txt");
  const auto rows = RowsRenamed(elsewhere / "victim.txt", "renamed");
  ASSERT_TRUE(rows.has_value());

  const auto cases = [&] {
    const auto refused = SaveParameterFile(planted, *rows);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, planted.string() + NOT_FOLLOWED);
    EXPECT_EQ(ReadText(elsewhere / "victim.txt"), original);
    EXPECT_TRUE(fs::is_symlink(planted));

    WriteText(elsewhere / "mine.txt", original);
    const auto followed = SaveParameterFile(shared / "mine.txt", *rows);
    EXPECT_TRUE(followed.has_value()) << followed.error().full_text();
    EXPECT_NE(ReadText(elsewhere / "mine.txt").find("(renamed)"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(shared / "mine.txt"));
    EXPECT_EQ(NamesIn(elsewhere), (std::vector<std::string>{"mine.txt", "victim.txt"}));
    EXPECT_EQ(NamesIn(shared), (std::vector<std::string>{"mine.txt", "parameter.txt"}));
  };
  qv::test::under_both_kernel_settings(cases);
}

// ---------- ACLs and extended attributes ----------

// Root saves its parameter file that grants nobody rw- by an ACL and carries user.note: the saved
// file has the same ACL, mode 0660 and the attribute.
TEST_F(SaveRace, TheAclOfTheParameterFileIsKept) {
  const fs::path parameter = root_ / "parameter.txt";
  WriteText(parameter, "# board settings\n" + LIST);
  ASSERT_EQ(::chmod(parameter.c_str(), 0640), 0);
  if (!qv::test::set_attribute(parameter, "user.note", "hello")) {
    GTEST_SKIP() << "the file system takes no user extended attributes: " << std::strerror(errno);
  }
  if (!qv::test::set_acl(parameter, "u:nobody:rw")) GTEST_SKIP() << "the file system takes no POSIX ACLs (or setfacl is missing)";
  const std::string acl = qv::test::acl_of(parameter);
  ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
  const auto rows = RowsRenamed(parameter, "renamed");
  ASSERT_TRUE(rows.has_value());
  const auto saved = SaveParameterFile(parameter, *rows);
  ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
  EXPECT_NE(ReadText(parameter).find("(renamed)"), std::string::npos);
  EXPECT_EQ(qv::test::acl_of(parameter), acl);
  struct stat st {};
  ASSERT_EQ(::stat(parameter.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(qv::test::attribute(parameter, "user.note"), "hello");
}

}  // namespace
}  // namespace zonewright
