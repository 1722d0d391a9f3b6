// The file contract at its edges, on real files: a full disk under a hard-linked image, symlinks
// planted in directories every user may write, ACLs and extended attributes carried to the
// replacement, outputs pack must not write, pack and the edit lock, and every catchable signal
// that ends the process. Cases that need root (a small disk of their own, files and links of
// another user) skip without it; scripts/test.sh runs the rest once more as the user nobody. A
// timeout guards every child that could block: the test fails, the program is never given one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "cert_stage.h"
#include "child_process.h"
#include "command.h"
#include "command_runs.h"
#include "file_contract_cases.h"
#include "file_io.h"
#include "file_system_cases.h"
#include "image_builder.h"
#include "image_format.h"
#include "messages.h"
#include "test_support.h"

namespace ldr::test {
namespace {

using qv::test::acl_of;
using qv::test::attribute;
using qv::test::attributes_unsupported;
using qv::test::fuse_view;
using qv::test::NOBODY;
using qv::test::PROTECTED_REGULAR;
using qv::test::set_acl;
using qv::test::set_attribute;
using qv::test::small_disk;
using qv::test::under_both_kernel_settings;

constexpr unsigned TIMEOUT = CHILD_TIMEOUT;
constexpr const char* NOT_FOLLOWED = " is a symlink owned by another user in a shared directory; not followed";

bool is_root() { return ::geteuid() == 0; }
bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }
std::string last_line(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

// A line by which a command says it did its work.
bool said_ok(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.ends_with("ok.") || line.starts_with("pack loader ok."); });
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> with_image(std::vector<std::string> args, const std::string& image) {
  std::replace(args.begin(), args.end(), std::string("IMG"), image);
  return args;
}

struct child_setup {
  bool unprivileged = false;       // as the user nobody when the tests run as root
  bool named_temporaries = false;  // temporary files named from the start
  fs::path cwd{};                  // the child's working directory, when given
};

// Runs ldrmux in a forked child and returns its output lines. Packs there carry a fixed release
// time, so that the same pack gives the same bytes twice.
std::vector<std::string> run_child(const std::vector<std::string>& args, const child_setup& setup = {}) {
  const std::string out = qv::test::run_in_child(
      [&] {
        if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) return "cannot enter " + setup.cwd.string();
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        qv::use_named_temporaries(setup.named_temporaries);
        return run(args).out;
      },
      {.unprivileged = setup.unprivileged, .timeout_seconds = TIMEOUT});
  return run_result{command_status::finished, out, {}}.lines();
}

class FileContractEdges : public shared_work_dir {};

// ---------- a full disk under a file with two hard links ----------


// An edit that grows a file with two hard links by one page, on a disk where exactly the new
// content fits beside the old file but not the page the file itself grows by: the command fails
// and both names keep the old bytes (the file is never cut). With one page more it goes through,
// giving the same bytes as the same command on a file with one link on a roomy disk.
TEST_F(FileContractEdges, AFullDiskNeverCutsAHardLinkedImage) {
  if (!is_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  small_disk disk(root / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.failure();
  write_bytes(p("cert.bin"), cert_bytes(9));
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("data.bin"), pattern(90000, 2));
  // 277 bytes of header, entries and checksum and an odd number of 2048-byte stage pages: the
  // last 4096-byte page of the file is more than half full, so 2048 bytes more take a page more.
  const byte_vector image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                                    {stage_kind::loader, "FlashData", pattern(101 * 2048 - 5, 2)},
                                                    {stage_kind::loader, "FlashHead", pattern(2048, 3)}}});
  const struct {
    const char* name;
    std::vector<std::string> args;  // "IMG" stands for the file changed
    byte_vector old;                // empty: bytes one page shorter than what the command writes
  } cases[] = {
      {"ins_cert", {"ins_cert", "--loader", "IMG", "--cert", p("cert.bin")}, image},
      {"pack over an earlier output",
       {"pack", "--chip", "QV7085", "--loader_ver", "2.1", "--entry_471", p("ddr.bin"), "--entry_loader", p("data.bin"),
        "--output", "IMG"},
       {}},
  };
  const fs::path target = disk / "loader.img";
  const fs::path second = disk / "second.img";
  const std::vector<std::string> names = {small_disk::FILLER, "loader.img", "second.img"};
  for (const auto& c : cases) {
    for (const bool named : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary file" : ", unnamed temporary file"));
      write_bytes(p("roomy.img"), c.old.empty() ? pattern(10, 7) : c.old);
      ASSERT_TRUE(said_ok(run_child(with_image(c.args, p("roomy.img")))));
      const byte_vector expected = read_bytes(p("roomy.img"));
      const byte_vector old = c.old.empty() ? pattern((disk.pages_of(expected.size()) - 1) * disk.page(), 7) : c.old;
      const std::uint64_t new_pages = disk.pages_of(expected.size());
      ASSERT_EQ(new_pages, disk.pages_of(old.size()) + 1) << "the file grows by one page";
      write_bytes(target, old);
      fs::create_hard_link(target, second);

      ASSERT_NO_FATAL_FAILURE(disk.leave_free(new_pages));
      const auto refused = run_child(with_image(c.args, target.string()), {.named_temporaries = named});
      EXPECT_FALSE(said_ok(refused));
      EXPECT_TRUE(last_line(refused).starts_with("cannot write ")) << last_line(refused);
      EXPECT_TRUE(contains(last_line(refused), "No space left on device")) << last_line(refused);
      EXPECT_EQ(read_bytes(target), old);
      EXPECT_EQ(read_bytes(second), old);
      EXPECT_EQ(fs::hard_link_count(target), 2u);
      EXPECT_EQ(names_in(disk.path()), names) << "a temporary file was left behind";

      ASSERT_NO_FATAL_FAILURE(disk.leave_free(new_pages + 1));
      const auto done = run_child(with_image(c.args, target.string()), {.named_temporaries = named});
      EXPECT_TRUE(said_ok(done)) << last_line(done);
      EXPECT_EQ(read_bytes(target), expected);
      EXPECT_EQ(read_bytes(second), expected) << "every link sees the new content";
      EXPECT_EQ(fs::hard_link_count(target), 2u);
      EXPECT_EQ(names_in(disk.path()), names);
      for (const auto& name : names) fs::remove(disk / name);
    }
  }
}

// ---------- a file system without preallocation (FUSE) ----------

// Writes `data` with the bytes from `hole_at` on, `hole_size` of them (zeros), left as a hole.
void write_sparse(const fs::path& path, const byte_vector& data, std::size_t hole_at, std::size_t hole_size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::size_t tail = hole_at + hole_size;
  EXPECT_EQ(::pwrite(fd, data.data(), hole_at, 0), static_cast<ssize_t>(hole_at));
  EXPECT_EQ(::pwrite(fd, data.data() + tail, data.size() - tail, static_cast<off_t>(tail)),
            static_cast<ssize_t>(data.size() - tail));
  ::close(fd);
}

std::uint64_t allocated_bytes(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// A hard-linked image whose largest stage is a hole, on a FUSE file system (no fallocate) over a
// small disk. An edit whose new content fits on the disk, but not together with the blocks of the
// hole that the copy over the file would fill, is refused with both names, and the length, as
// they were; with room for the hole too it goes through, both names with the new content.
TEST_F(FileContractEdges, WithoutPreallocationTheHolesOfAHardLinkedImageAreReservedToo) {
  if (!is_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  small_disk disk(root / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.failure();
  const fuse_view view(disk.path(), root / "view");
  if (!view.mounted()) GTEST_SKIP() << "FUSE is not available here: " << view.failure();
  write_bytes(p("cert.bin"), cert_bytes(9));
  constexpr std::size_t HOLE = 512 << 10;
  byte_vector image = build_image({.stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                              {stage_kind::loader, "FlashData", pattern(HOLE, 2)},
                                              {stage_kind::loader, "FlashHead", pattern(2048, 3)}}});
  const std::size_t hole_at = HEAD_SIZE + 3 * ENTRY_SIZE + PAGE_SIZE;  // FlashData's stored bytes
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(hole_at), HOLE, 0);
  renew_crc(image);
  const struct {
    const char* name;
    std::vector<std::string> args;  // "IMG" stands for the file changed
  } cases[] = {
      {"change_ver (the same length)", {"change_ver", "--loader", "IMG", "--loader_ver", "2.0"}},
      {"ins_cert (the image grows)", {"ins_cert", "--loader", "IMG", "--cert", p("cert.bin")}},
  };
  const fs::path target = disk / "loader.img";
  const fs::path second = disk / "second.img";
  const std::vector<std::string> names = {small_disk::FILLER, "loader.img", "second.img"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(p("roomy.img"), image);
    ASSERT_TRUE(said_ok(run_child(with_image(c.args, p("roomy.img")))));
    const byte_vector expected = read_bytes(p("roomy.img"));
    ASSERT_NO_FATAL_FAILURE(write_sparse(target, image, hole_at, HOLE));
    fs::create_hard_link(target, second);
    ASSERT_LT(allocated_bytes(target), image.size() - HOLE / 2) << "the stage is a hole";
    const std::uint64_t temporary_pages = disk.pages_of(expected.size());

    ASSERT_NO_FATAL_FAILURE(disk.leave_free(temporary_pages + disk.pages_of(HOLE) / 2));
    const auto refused = run_child(with_image(c.args, (view / "loader.img").string()));
    EXPECT_FALSE(said_ok(refused));
    EXPECT_EQ(last_line(refused), "cannot write " + (view / "loader.img").string() + ": No space left on device");
    EXPECT_EQ(read_bytes(target), image);
    EXPECT_EQ(read_bytes(second), image);
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_EQ(names_in(disk.path()), names) << "a temporary file was left behind";

    ASSERT_NO_FATAL_FAILURE(disk.leave_free(temporary_pages + disk.pages_of(HOLE) + 2));
    const auto done = run_child(with_image(c.args, (view / "loader.img").string()));
    EXPECT_TRUE(said_ok(done)) << last_line(done);
    EXPECT_EQ(read_bytes(target), expected);
    EXPECT_EQ(read_bytes(second), expected) << "every link sees the new content";
    EXPECT_EQ(names_in(disk.path()), names);
    for (const auto& name : names) fs::remove(disk / name);
  }
}

// ---------- symlinks planted in shared directories ----------


// In a sticky directory that every user may write, owned by root, the user nobody plants links to
// a file of root's and to a place where nothing is yet. Whatever root names through them, a link
// or a directory link on the way, is refused before any work; nothing behind the links changes.
TEST_F(FileContractEdges, SymlinksPlantedInASharedDirectoryAreNotFollowed) {
  if (!is_root()) GTEST_SKIP() << "links of another user need root";
  fs::create_directory(p("elsewhere"));
  write_bytes(p("elsewhere/victim.img"), small_image());
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("cert.bin"), cert_bytes(9));
  fs::create_directory(p("shared"));
  ASSERT_EQ(::chmod(p("shared").c_str(), 01777), 0);
  const std::vector<std::pair<std::string, std::string>> planted = {
      {p("shared/out.img"), p("elsewhere/victim.img")},
      {p("shared/new.img"), p("elsewhere/created.img")},
      {p("shared/dir"), p("elsewhere")},
      {p("shared/planted.img"), p("elsewhere/victim.img")},
  };
  const std::string planting = qv::test::run_in_child(
      [&] {
        std::string failed;
        for (const auto& [link, target] : planted) {
          if (::symlink(target.c_str(), link.c_str()) != 0) failed += link + ": " + std::strerror(errno) + "\n";
        }
        return failed;
      },
      {.unprivileged = true, .timeout_seconds = TIMEOUT});
  ASSERT_EQ(planting, "");
  fs::create_symlink("planted.img", p("shared/mine.img"));  // root's own link, to nobody's

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string link;  // the link refused, as the message names it
  } cases[] = {
      {"pack through a planted link", pack_args(p("ddr.bin"), p("shared/out.img")), p("shared/out.img")},
      {"pack through a planted dangling link", pack_args(p("ddr.bin"), p("shared/new.img")), p("shared/new.img")},
      {"change_ver through a planted link", {"change_ver", "--loader", p("shared/out.img"), "--loader_ver", "2.0"},
       p("shared/out.img")},
      {"ins_cert through a planted link", {"ins_cert", "--loader", p("shared/out.img"), "--cert", p("cert.bin")},
       p("shared/out.img")},
      {"pack through a planted link to a directory", pack_args(p("ddr.bin"), p("shared/dir/victim.img")), p("shared/dir")},
      {"change_ver through the runner's link to a planted one",
       {"change_ver", "--loader", p("shared/mine.img"), "--loader_ver", "2.0"}, p("shared/planted.img")},
  };
  under_both_kernel_settings([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto lines = run_child(c.args);
      EXPECT_EQ(last_line(lines), c.link + NOT_FOLLOWED);
      EXPECT_FALSE(has_line_starting(lines, msg::PACK_START)) << "refused before any work";
      EXPECT_FALSE(has_line_starting(lines, "old_ver=")) << "refused before any work";
      EXPECT_EQ(read_bytes(p("elsewhere/victim.img")), small_image());
      EXPECT_FALSE(fs::exists(p("elsewhere/created.img")));
      EXPECT_EQ(names_in(p("elsewhere")), std::vector<std::string>{"victim.img"});
      for (const auto& [link, target] : planted) {
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), target);
      }
    }
  });
}

// The links the rule allows: the runner's own, the directory owner's, and another user's where
// the directory is not both sticky and writable by all. pack and change_ver go through each: the
// file behind the link has the new image, the link stays a link.
TEST_F(FileContractEdges, SymlinksTheRuleAllowsAreFollowed) {
  if (!is_root()) GTEST_SKIP() << "links of another user need root";
  write_bytes(p("ddr.bin"), pattern(100, 1));
  fs::create_directory(p("elsewhere"));
  const struct {
    const char* name;
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t link_owner;
  } cases[] = {
      {"the runner's link in a shared directory", 01777, 0, 0},
      {"the directory owner's link in a shared directory", 01777, NOBODY, NOBODY},
      {"another user's link in a directory without the sticky bit", 0777, 0, NOBODY},
      {"another user's link in a sticky directory others may not write", 01775, 0, NOBODY},
  };
  int round = 0;
  under_both_kernel_settings([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string holder = p("d" + std::to_string(round));
      const std::string target = p("elsewhere/t" + std::to_string(round) + ".img");
      const std::string link = holder + "/out.img";
      ++round;
      fs::create_directory(holder);
      ASSERT_EQ(::chown(holder.c_str(), c.dir_owner, c.dir_owner), 0);
      ASSERT_EQ(::chmod(holder.c_str(), c.dir_mode), 0);
      write_bytes(target, small_image());
      fs::create_symlink(target, link);
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);

      const auto packed = run_child(pack_args(p("ddr.bin"), link, "2.5"));
      EXPECT_TRUE(last_line(packed).starts_with("pack loader ok.")) << last_line(packed);
      EXPECT_EQ(u32_at(read_bytes(target), 6), 0x0205u) << "the file behind the link has pack's image";
      const auto changed = run_child({"change_ver", "--loader", link, "--loader_ver", "3.4"});
      EXPECT_EQ(last_line(changed), msg::CHANGE_VER_OK);
      EXPECT_EQ(u32_at(read_bytes(target), 6), 0x0304u);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(names_in(holder), std::vector<std::string>{"out.img"});
    }
  });
}

// A file that another user planted in a sticky directory writable by all, neither the runner's
// nor the directory owner's, is not replaced, whatever fs.protected_regular says: root's image
// would stay the planter's to rewrite. The files the rule allows are replaced, their owner kept.
TEST_F(FileContractEdges, FilesPlantedInASharedDirectoryAreNotReplaced) {
  if (!is_root()) GTEST_SKIP() << "files of other users need root";
  constexpr uid_t STRANGER = 12345;
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("cert.bin"), cert_bytes(9));
  const struct {
    const char* dir;
    mode_t mode;
    uid_t owner;
  } dirs[] = {{"shared", 01777, 0}, {"nobodys", 01777, NOBODY}, {"plain", 0777, 0}};
  for (const auto& d : dirs) {
    fs::create_directory(p(d.dir));
    ASSERT_EQ(::chown(p(d.dir).c_str(), d.owner, d.owner), 0);
    ASSERT_EQ(::chmod(p(d.dir).c_str(), d.mode), 0);
  }
  const struct {
    const char* name;
    const char* dir;
    uid_t file_owner;
    bool as_nobody;
    std::vector<std::string> args;  // "IMG" stands for the file
    bool refused;
  } cases[] = {
      {"root packs over nobody's file", "shared", NOBODY, false, pack_args(p("ddr.bin"), "IMG"), true},
      {"root changes the version of nobody's file", "shared", NOBODY, false,
       {"change_ver", "--loader", "IMG", "--loader_ver", "2.0"}, true},
      {"nobody inserts a certificate into another user's file", "shared", STRANGER, true,
       {"ins_cert", "--loader", "IMG", "--cert", p("cert.bin")}, true},
      {"nobody packs over its own file", "shared", NOBODY, true, pack_args(p("ddr.bin"), "IMG"), false},
      {"root packs over the directory owner's file", "nobodys", NOBODY, false, pack_args(p("ddr.bin"), "IMG"), false},
      {"root packs over nobody's file where the directory is not sticky", "plain", NOBODY, false,
       pack_args(p("ddr.bin"), "IMG"), false},
  };
  under_both_kernel_settings(
      [&] {
        for (const auto& c : cases) {
          SCOPED_TRACE(c.name);
          const std::string file = p(c.dir) + "/loader.img";
          write_bytes(file, small_image());
          ASSERT_EQ(::chown(file.c_str(), c.file_owner, c.file_owner), 0);
          ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
          const auto lines = run_child(with_image(c.args, file), {.unprivileged = c.as_nobody});
          if (c.refused) {
            EXPECT_EQ(last_line(lines), file + " is a file owned by another user in a shared directory; not replaced");
            EXPECT_FALSE(has_line_starting(lines, msg::PACK_START)) << "refused before any work";
            EXPECT_EQ(read_bytes(file), small_image());
          } else {
            EXPECT_TRUE(said_ok(lines)) << last_line(lines);
            EXPECT_NE(read_bytes(file), small_image());
          }
          struct stat st {};
          ASSERT_EQ(::stat(file.c_str(), &st), 0);
          EXPECT_EQ(st.st_uid, c.file_owner);
          EXPECT_EQ(names_in(p(c.dir)), std::vector<std::string>{"loader.img"});
          fs::remove(file);
        }
      },
      PROTECTED_REGULAR);
}

// The directories that files are created in, unpack's --output and the stage directory where
// --create_head writes its ID blocks, are reached under the rule for links too: through a link
// that another user planted in a shared directory nothing is written.
TEST_F(FileContractEdges, NoFileIsCreatedThroughADirectoryLinkPlantedInASharedDirectory) {
  if (!is_root()) GTEST_SKIP() << "links of another user need root";
  fs::create_directory(p("victim"));
  write_bytes(p("victim/ddr.bin"), pattern(100, 1));
  write_bytes(p("image.img"), small_image());
  fs::create_directory(p("shared"));
  ASSERT_EQ(::chmod(p("shared").c_str(), 01777), 0);
  const std::string link = p("shared/out");
  const std::string planting = qv::test::run_in_child(
      [&] { return ::symlink(p("victim").c_str(), link.c_str()) == 0 ? "" : std::strerror(errno); },
      {.unprivileged = true, .timeout_seconds = TIMEOUT});
  ASSERT_EQ(planting, "");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"unpack into the link", {"unpack", "--loader", p("image.img"), "--output", link}},
      {"ID blocks beside a stage behind the link",
       {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", link + "/ddr.bin", "--entry_loader",
        link + "/ddr.bin", "--create_head", "--output", p("headed.img")}},
  };
  under_both_kernel_settings([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto lines = run_child(c.args);
      EXPECT_FALSE(said_ok(lines));
      EXPECT_TRUE(last_line(lines).ends_with(link + NOT_FOLLOWED)) << last_line(lines);
      EXPECT_EQ(names_in(p("victim")), std::vector<std::string>{"ddr.bin"});
      EXPECT_FALSE(fs::exists(p("headed.img")));
    }
  });
}

// A link that stands for an open file rather than a name (/proc/self/fd/N) is followed only where
// its text leads to that file. The link of a deleted file reads "DIR/gone.img (deleted)", a name
// where nothing of the file's is: refused before any work, and no file of that name is created.
TEST_F(FileContractEdges, AProcLinkWhoseTextLeadsElsewhereIsRefused) {
  write_bytes(p("ddr.bin"), pattern(100, 1));
  constexpr int HELD = 50;
  const std::string held = "/proc/self/fd/" + std::to_string(HELD);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool deleted;
  } cases[] = {
      {"pack over a deleted file", pack_args(p("ddr.bin"), held), true},
      {"change_ver on a deleted image", {"change_ver", "--loader", held, "--loader_ver", "2.0"}, true},
      {"pack over a file that is still there", pack_args(p("ddr.bin"), held, "2.5"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(p("gone.img"), small_image());
    const std::string out = qv::test::run_in_child(
        [&] {
          const int fd = ::open(p("gone.img").c_str(), O_RDWR | O_CLOEXEC);
          if (fd < 0 || ::dup2(fd, HELD) != HELD) return std::string("cannot hold gone.img");
          if (c.deleted) ::unlink(p("gone.img").c_str());
          return run(c.args).out;
        },
        {.timeout_seconds = TIMEOUT});
    const auto lines = run_result{command_status::finished, out, {}}.lines();
    if (c.deleted) {
      EXPECT_EQ(last_line(lines), held + " is a symlink whose text does not lead to the file it links to; not followed");
      EXPECT_EQ(names_in(dir), std::vector<std::string>{"ddr.bin"}) << "nothing was created";
    } else {
      EXPECT_TRUE(said_ok(lines)) << last_line(lines);
      EXPECT_EQ(u32_at(read_bytes(p("gone.img")), 6), 0x0205u) << "the file the link names has pack's image";
      fs::remove(p("gone.img"));
    }
  }
}

// ---------- ACLs and extended attributes ----------


struct attributed_file {
  uid_t owner;
  gid_t group;
  std::string acl_entry;  // for setfacl -m
};

// Writes `content` at `path` with the owner, mode 0640, the ACL entry (the mask becomes rw-) and
// user.note=hello.
void make_attributed(const fs::path& path, const byte_vector& content, const attributed_file& how) {
  write_bytes(path, content);
  ASSERT_EQ(::chown(path.c_str(), how.owner, how.group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(set_acl(path, how.acl_entry));
  ASSERT_TRUE(set_attribute(path, "user.note", "hello"));
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Root on its own image and pack's output, nobody on its own image: the replacement has the same
// ACL (named user, group entry, mask), the same mode, and the user attribute.
TEST_F(FileContractEdges, ReplacementsKeepAclsAndExtendedAttributes) {
  if (!is_root()) GTEST_SKIP() << "files of two users need root";
  if (const auto why = attributes_unsupported(dir); !why.empty()) GTEST_SKIP() << why;
  write_bytes(p("cert.bin"), cert_bytes(9));
  write_bytes(p("ddr.bin"), pattern(100, 1));
  const struct {
    const char* name;
    std::vector<std::string> args;  // "IMG" stands for the image
    bool as_nobody;
    attributed_file file;
  } cases[] = {
      {"root changes the version of its image", {"change_ver", "--loader", "IMG", "--loader_ver", "2.0"}, false,
       {0, 0, "u:nobody:rw"}},
      {"root packs over an earlier output", pack_args(p("ddr.bin"), "IMG"), false, {0, 0, "u:nobody:rw"}},
      {"nobody inserts a certificate into its own image", {"ins_cert", "--loader", "IMG", "--cert", p("cert.bin")},
       true, {NOBODY, NOBODY, "u:root:rw"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = p("acl.img");
    ASSERT_NO_FATAL_FAILURE(make_attributed(image, small_image(), c.file));
    const std::string acl = acl_of(image);
    ASSERT_TRUE(contains(acl, "group::r--") && contains(acl, "mask::rw-")) << acl;
    const auto lines = run_child(with_image(c.args, image.string()), {.unprivileged = c.as_nobody});
    ASSERT_TRUE(said_ok(lines)) << last_line(lines);
    EXPECT_NE(read_bytes(image), small_image()) << "the image was replaced";
    EXPECT_EQ(acl_of(image), acl);
    EXPECT_EQ(mode_of(image), 0660u);
    EXPECT_EQ(attribute(image, "user.note"), "hello");
    fs::remove(image);
  }
}

// nobody edits its own image that root gave a security.* attribute nobody may not set: the edit
// succeeds, without that attribute, and the ACL and the user attribute are still kept.
TEST_F(FileContractEdges, AnAttributeTheRunnerMayNotSetIsLeftOut) {
  if (!is_root()) GTEST_SKIP() << "a security attribute on another user's file needs root";
  if (const auto why = attributes_unsupported(dir); !why.empty()) GTEST_SKIP() << why;
  const fs::path image = p("own.img");
  ASSERT_NO_FATAL_FAILURE(make_attributed(image, small_image(), {NOBODY, NOBODY, "u:root:rw"}));
  if (!set_attribute(image, "security.qvtest", "1")) {
    GTEST_SKIP() << "root cannot set security.qvtest here: " << std::strerror(errno);
  }
  const std::string acl = acl_of(image);
  const auto lines = run_child({"change_ver", "--loader", image.string(), "--loader_ver", "2.0"}, {.unprivileged = true});
  EXPECT_EQ(last_line(lines), msg::CHANGE_VER_OK);
  EXPECT_EQ(u32_at(read_bytes(image), 6), 0x0200u);
  EXPECT_EQ(acl_of(image), acl);
  EXPECT_EQ(attribute(image, "user.note"), "hello");
}

// nobody edits its own image whose group is root's, which nobody cannot keep: the new file is in
// nobody's group with no rights for the group class, whether they came from the mode or from an
// ACL's mask.
TEST_F(FileContractEdges, AGroupThatCannotBeKeptTakesItsRightsAlong) {
  if (!is_root()) GTEST_SKIP() << "a file in another group needs root";
  if (const auto why = attributes_unsupported(dir); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* name;
    std::string acl_entry;  // empty: no ACL
  } cases[] = {{"group bits rw-", ""}, {"an ACL whose mask is rw-", "u:root:rw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = p("grouped.img");
    write_bytes(image, small_image());
    ASSERT_EQ(::chown(image.c_str(), NOBODY, 0), 0);
    ASSERT_EQ(::chmod(image.c_str(), c.acl_entry.empty() ? 0660 : 0640), 0);
    if (!c.acl_entry.empty()) {
      ASSERT_TRUE(set_acl(image, c.acl_entry));
    }
    ASSERT_EQ(mode_of(image), 0660u);
    const auto lines = run_child({"change_ver", "--loader", image.string(), "--loader_ver", "2.0"}, {.unprivileged = true});
    EXPECT_EQ(last_line(lines), msg::CHANGE_VER_OK);
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_EQ(st.st_gid, NOBODY) << "the runner's group";
    EXPECT_EQ(st.st_mode & 07777, 0600u) << acl_of(image);
    fs::remove(image);
  }
}

// ---------- outputs pack must not write ----------

// An output that is one of the listed stages, however it is spelled or linked, is refused before
// anything is written (no ID block either), naming both as the user gave them.
TEST_F(FileContractEdges, PackRefusesAnOutputThatIsOneOfItsStages) {
  fs::create_directory(p("st"));
  write_bytes(p("st/ddr.bin"), pattern(100, 1));
  write_bytes(p("st/data.bin"), pattern(3000, 2));
  write_bytes(p("st/boot.bin"), pattern(2500, 3));
  fs::create_hard_link(p("st/ddr.bin"), p("st/hard.bin"));
  fs::create_symlink("ddr.bin", p("st/sym.bin"));
  const std::string absolute_ddr = p("st/ddr.bin");
  const struct {
    const char* name;
    std::string ddr;     // how st/ddr.bin is listed
    std::string output;
    std::string listed;  // the stage the message names
    bool create_head;
  } cases[] = {
      {"the same path", "st/ddr.bin", "st/ddr.bin", "st/ddr.bin", false},
      {"through ..", "st/ddr.bin", "st/../st/ddr.bin", "st/ddr.bin", false},
      {"from ./", "st/ddr.bin", "./st/ddr.bin", "st/ddr.bin", false},
      {"an absolute stage and a relative output", absolute_ddr, "st/ddr.bin", absolute_ddr, false},
      {"a hard link to the stage", "st/ddr.bin", "st/hard.bin", "st/ddr.bin", false},
      {"a symlink to the stage", "st/ddr.bin", "st/sym.bin", "st/ddr.bin", false},
      {"the second loader stage", "st/ddr.bin", "st/boot.bin", "st/boot.bin", false},
      {"with --create_head", "st/ddr.bin", "st/ddr.bin", "st/ddr.bin", true},
  };
  const auto names_before = names_in(p("st"));
  const auto top_before = names_in(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"pack",        "--chip",       "QV7085",      "--loader_ver", "1.32",
                                     "--entry_471", c.ddr,          "--entry_loader", "st/data.bin", "st/boot.bin"};
    if (c.create_head) args.push_back("--create_head");
    args.insert(args.end(), {"--output", c.output});
    const auto lines = run_child(args, {.cwd = dir});
    EXPECT_EQ(last_line(lines), "cannot create " + c.output + ": " + c.listed + " is listed as a stage");
    EXPECT_EQ(read_bytes(p("st/ddr.bin")), pattern(100, 1));
    EXPECT_EQ(read_bytes(p("st/data.bin")), pattern(3000, 2));
    EXPECT_EQ(read_bytes(p("st/boot.bin")), pattern(2500, 3));
    EXPECT_EQ(fs::hard_link_count(p("st/ddr.bin")), 2u);
    EXPECT_EQ(names_in(p("st")), names_before) << "no ID block and no temporary file";
    EXPECT_EQ(names_in(dir), top_before);
  }
}

// The other inputs a command would overwrite, by whatever link they are reached: pack's job file
// as its output, and the image unpack reads as one of its stage files (a hard link: a symlink is
// replaced itself and leaves the image alone). Nothing is written.
TEST_F(FileContractEdges, InputsACommandWouldOverwriteAreRefusedByFile) {
  fs::create_directory(p("st"));
  write_bytes(p("st/ddr.bin"), pattern(100, 1));
  write_bytes(p("st/data.bin"), pattern(3000, 2));
  const std::string job = "[CHIP_NAME]\nNAME = QV7085\n[VERSION]\nMAJOR = 1\nMINOR = 32\n[CODE471_OPTION]\nNUM = 1\n"
                          "Path1 = " + p("st/ddr.bin") + "\n[CODE472_OPTION]\nNUM = 0\n[LOADER_OPTION]\nNUM = 1\n"
                          "FlashData = " + p("st/data.bin") + "\n[OUTPUT]\nPATH = ";
  fs::create_directory(p("out"));
  write_bytes(p("loader.img"), small_image());
  fs::create_hard_link(p("loader.img"), p("out/FlashData.bin"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {"the job file's hard link as pack's output", {p("job1.ini")},
       "cannot create " + p("job1-link.ini") + ": " + p("job1.ini") + " is listed as a stage"},
      {"a symlink to the job file as pack's output", {p("job2.ini")},
       "cannot create " + p("job2-link.ini") + ": " + p("job2.ini") + " is listed as a stage"},
      {"the image unpacked into a directory holding its hard link",
       {"unpack", "--loader", p("loader.img"), "--output", p("out")},
       "cannot create " + p("out/FlashData.bin") + ": " + p("loader.img") + " is listed as a stage"},
  };
  for (const int n : {1, 2}) {
    const std::string name = "job" + std::to_string(n);
    const std::string text = job + p(name + "-link.ini") + "\n";
    write_bytes(p(name + ".ini"), byte_vector(text.begin(), text.end()));
  }
  fs::create_hard_link(p("job1.ini"), p("job1-link.ini"));
  fs::create_symlink("job2.ini", p("job2-link.ini"));
  const auto top_before = names_in(dir);
  const auto out_before = names_in(p("out"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(last_line(run_child(c.args)), c.refusal);
    EXPECT_EQ(read_bytes(p("loader.img")), small_image());
    EXPECT_EQ(names_in(dir), top_before);
    EXPECT_EQ(names_in(p("out")), out_before);
  }
  for (const int n : {1, 2}) {
    const auto text = read_bytes(p("job" + std::to_string(n) + ".ini"));
    EXPECT_TRUE(std::string(text.begin(), text.end()).starts_with("[CHIP_NAME]")) << "a job file was replaced";
  }

  fs::create_directory(p("linked"));
  fs::create_symlink("../loader.img", p("linked/FlashHead.bin"));
  EXPECT_EQ(last_line(run_child({"unpack", "--loader", p("loader.img"), "--output", p("linked")})), msg::UNPACK_OK);
  EXPECT_EQ(read_bytes(p("loader.img")), small_image());
  EXPECT_FALSE(fs::is_symlink(p("linked/FlashHead.bin")));
}

// An earlier output the runner may not write is refused before any work, although its directory
// would let the runner put a new file in its place.
TEST_F(FileContractEdges, PackRefusesAnOutputTheRunnerMayNotWrite) {
  fs::create_directory(p("st"));
  fs::permissions(p("st"), fs::perms(0777));  // ID blocks could be created here
  write_bytes(p("st/ddr.bin"), pattern(100, 1));
  write_bytes(p("st/data.bin"), pattern(3000, 2));
  write_bytes(p("out.img"), small_image());
  ASSERT_EQ(::chmod(p("out.img").c_str(), 0444), 0);
  for (const bool create_head : {false, true}) {
    SCOPED_TRACE(create_head ? "with --create_head" : "without --create_head");
    std::vector<std::string> args = {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("st/ddr.bin"),
                                     "--entry_loader", p("st/data.bin"), "--output", p("out.img")};
    if (create_head) args.push_back("--create_head");
    const auto lines = run_child(args, {.unprivileged = true});
    EXPECT_EQ(last_line(lines), "cannot write to " + p("out.img") + ": Permission denied");
    EXPECT_FALSE(has_line_starting(lines, msg::PACK_START)) << "refused before any work";
    EXPECT_EQ(read_bytes(p("out.img")), small_image());
    EXPECT_EQ(mode_of(p("out.img")), 0444u);
    EXPECT_EQ(names_in(p("st")), (std::vector<std::string>{"data.bin", "ddr.bin"})) << "no ID block";
  }
}

// ---------- pack and the edit lock ----------


image_description image_of_version(std::uint32_t version, std::size_t data_size) {
  return {.version = version,
          .stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                     {stage_kind::loader, "FlashData", pattern(data_size, 2)},
                     {stage_kind::loader, "FlashHead", pattern(2048, 3)}}};
}

// pack over an earlier image waits while another edit holds it, and racing ins_cert on it, pack's
// version always arrives: either ins_cert inserts its certificate into pack's image, or pack
// replaces what ins_cert made; never does ins_cert put back the image pack replaced.
TEST_F(FileContractEdges, PackWaitsForAnEditOfItsOutputAndNoEditIsLost) {
  write_bytes(p("cert.bin"), cert_bytes(9));
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("data.bin"), pattern(3000, 2));
  write_bytes(p("boot.bin"), pattern(2500, 4));
  write_bytes(p("head.bin"), pattern(2048, 3));
  // Three loader stages: the third is pack's FlashHead, where ins_cert puts its certificate.
  const auto pack_version = [&](const std::string& version) {
    return std::vector<std::string>{"pack",          "--chip",      "QV7085",      "--loader_ver", version,
                                    "--entry_471",   p("ddr.bin"),  "--entry_loader", p("data.bin"), p("boot.bin"),
                                    p("head.bin"),   "--output",    p("loader.img")};
  };
  write_bytes(p("loader.img"), build_image(image_of_version(0x0100, 3000)));
  const pid_t holder = hold_lock(p("loader.img"));
  auto waiting = start_child(pack_version("2.9"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(waiting.pid, &status, WNOHANG), 0) << "pack did not wait for the lock";
  ::kill(holder, SIGKILL);
  wait_for_end(holder);
  EXPECT_TRUE(wait_for_line(waiting.out, "pack loader ok."));
  ::close(waiting.out);
  wait_for_end(waiting.pid);
  EXPECT_EQ(u32_at(read_bytes(p("loader.img")), 6), 0x0209u);

  // A large earlier image: ins_cert takes far longer than pack's small one.
  const byte_vector earlier = build_image(image_of_version(0x0100, 8 << 20));
  for (std::uint32_t round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    write_bytes(p("loader.img"), earlier);
    auto inserting = start_child({"ins_cert", "--loader", p("loader.img"), "--cert", p("cert.bin")});
    auto packing = start_child(pack_version("2." + std::to_string(round)));
    const auto inserted = remaining_lines(inserting.out);
    const auto packed = remaining_lines(packing.out);
    ::close(inserting.out);
    ::close(packing.out);
    EXPECT_EQ(last_line(inserted), msg::INS_CERT_OK);
    EXPECT_TRUE(last_line(packed).starts_with("pack loader ok.")) << last_line(packed);
    wait_for_end(inserting.pid);
    wait_for_end(packing.pid);
    const byte_vector image = read_bytes(p("loader.img"));
    EXPECT_TRUE(check_image(image).has_value());
    EXPECT_EQ(u32_at(image, 6), 0x0200u + round) << "pack's image was lost";
  }
}

// ---------- signals ----------

// Three large loader stages: a signal comes while the first one is written.
class FileContractEdgesSignals : public FileContractEdges {
 protected:
  void SetUp() override {
    FileContractEdges::SetUp();
    const byte_vector big = pattern(24 << 20, 1);
    for (const char* name : {"l1.bin", "l2.bin", "l3.bin"}) write_bytes(p(name), big);
    write_bytes(p("ddr.bin"), pattern(100, 1));
    write_bytes(p("loader.img"), small_image());  // an earlier image at the output path
  }
  std::vector<std::string> args() const {
    return {"pack",          "--chip",    "QV7085",    "--loader_ver", "1.32",     "--entry_471", p("ddr.bin"),
            "--entry_loader", p("l1.bin"), p("l2.bin"), p("l3.bin"),    "--output", p("loader.img")};
  }
};

// Every other signal whose default action ends the process, with a named temporary file: the
// process still dies by that signal, and takes its temporary file along.
TEST_F(FileContractEdgesSignals, NamedTemporariesGoOnEveryFatalSignal) {
  const auto names_before = names_in(dir);
  for (const int sig : {SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    auto child = start_child(args(), [] { qv::use_named_temporaries(true); });
    ASSERT_TRUE(wait_for_line(child.out, "writing " + p("l1.bin")));
    ::kill(child.pid, sig);
    const int status = wait_for_end(child.pid);
    ::close(child.out);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(names_in(dir), names_before) << "a temporary file was left behind";
    EXPECT_EQ(read_bytes(p("loader.img")), small_image());
  }
}

// The program started with a signal ignored (as nohup or a shell's trap '' leaves it) keeps it
// ignored: the signal mid-pack changes nothing. The program itself is started, so that it sets
// its signal handling up in a fresh process, where the caller's choice is what it finds.
TEST_F(FileContractEdgesSignals, ASignalTheCallerIgnoresStaysIgnored) {
  if (::access(LDRMUX_EXE, X_OK) != 0) GTEST_SKIP() << LDRMUX_EXE << " cannot be run here: " << std::strerror(errno);
  const auto names_before = names_in(dir);
  for (const int sig : {SIGUSR1, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    std::vector<std::string> words = args();
    words.insert(words.begin(), LDRMUX_EXE);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::dup2(fds[1], STDOUT_FILENO);
      ::signal(sig, SIG_IGN);
      ::alarm(TIMEOUT);  // a pending alarm outlives exec
      ::execv(LDRMUX_EXE, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    ASSERT_TRUE(wait_for_line(fds[0], "writing " + p("l1.bin")));
    ::kill(pid, sig);
    const auto lines = remaining_lines(fds[0]);
    ::close(fds[0]);
    const int status = wait_for_end(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(last_line(lines).starts_with("pack loader ok.")) << last_line(lines);
    EXPECT_EQ(names_in(dir), names_before) << "a temporary file was left behind";
    EXPECT_GT(fs::file_size(p("loader.img")), 3 * fs::file_size(p("l1.bin"))) << "pack's image holds the three stages";
    write_bytes(p("loader.img"), small_image());
  }
}

// On a FUSE file system temporary files have names from the start and nothing is preallocated.
class FileContractEdgesOnFuse : public FileContractEdges {
 protected:
  fs::path backing = root / "backing";
  std::optional<fuse_view> view;

  void SetUp() override {
    FileContractEdges::SetUp();
    fs::create_directory(backing);
    view.emplace(backing, root / "view");
    if (!view->mounted()) GTEST_SKIP() << "FUSE is not available here: " << view->failure();
  }
  void TearDown() override { view.reset(); }
};

// Waits until `done` holds or the child has ended; false in the second case.
bool wait_while_running(pid_t child, const std::function<bool()>& done) {
  while (!done()) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG | WNOWAIT) == child) return false;
  }
  return true;
}

// pack over a small output with a second hard link grows the file with zeros before it copies the
// image over it. SIGINT while the file grows waits until the copy is done: the process ends by
// it, and both names have the complete image, never the old bytes followed by zeros.
TEST_F(FileContractEdgesOnFuse, ASignalWhileAHardLinkedOutputGrowsWaitsForTheCopy) {
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("big.bin"), pattern(std::size_t{64} << 20, 2));
  const auto args = [&](const fs::path& output) {
    return std::vector<std::string>{"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("ddr.bin"),
                                    "--entry_loader", p("big.bin"), "--output", output.string()};
  };
  ASSERT_TRUE(said_ok(run_child(args(p("roomy.img")))));
  const byte_vector expected = read_bytes(p("roomy.img"));
  write_bytes(backing / "loader.img", small_image());
  fs::create_hard_link(backing / "loader.img", backing / "second.img");
  const std::uint64_t old_size = small_image().size();

  auto child = start_child(args(*view / "loader.img"), [] { ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1); });
  std::uint64_t seen = old_size;
  const bool grew = wait_while_running(child.pid, [&] {
    std::error_code ignored;
    seen = fs::file_size(backing / "second.img", ignored);
    return seen > old_size && seen != static_cast<std::uintmax_t>(-1);
  });
  ::kill(child.pid, SIGINT);
  const int status = wait_for_end(child.pid);
  ::close(child.out);
  ASSERT_TRUE(grew) << "pack ended before the output grew";
  SCOPED_TRACE("the signal came at " + std::to_string(seen) + " of " + std::to_string(expected.size()) + " bytes");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_EQ(read_bytes(backing / "loader.img"), expected);
  EXPECT_EQ(read_bytes(backing / "second.img"), expected);
  EXPECT_EQ(names_in(backing), (std::vector<std::string>{"loader.img", "second.img"})) << "a temporary file was left";
}

// unpack of an image with thirty stages holds thirty named temporary files at once; SIGINT while
// it writes them takes every one along.
TEST_F(FileContractEdgesOnFuse, EveryNamedTemporaryGoesOnASignal) {
  constexpr std::size_t STAGES = 30;
  image_description many;
  for (std::size_t i = 0; i + 1 < STAGES; ++i) {
    many.stages.push_back({stage_kind::loader, "s" + std::to_string(i), pattern(3000, static_cast<std::uint8_t>(i))});
  }
  many.stages.push_back({stage_kind::loader, "last", pattern(std::size_t{128} << 20, 7)});
  write_bytes(p("many.img"), build_image(many));
  fs::create_directory(backing / "out");
  const auto temporaries = [&] {
    // (A file removed while open is renamed .fuse_hidden* by FUSE until it is closed.)
    const auto names = names_in(backing / "out");
    return static_cast<std::size_t>(std::ranges::count_if(names, [](const std::string& n) { return n.starts_with(".tmp-"); }));
  };

  auto child = start_child({"unpack", "--loader", p("many.img"), "--output", (*view / "out").string()});
  const bool all_named = wait_while_running(child.pid, [&] { return temporaries() == STAGES; });
  ::kill(child.pid, SIGINT);
  const int status = wait_for_end(child.pid);
  ::close(child.out);
  ASSERT_TRUE(all_named) << "unpack ended before it held every temporary file";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_EQ(temporaries(), 0u) << "temporary files were left";
}

}  // namespace
}  // namespace ldr::test
