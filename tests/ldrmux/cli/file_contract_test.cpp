// The file contract on real files, as hostile or unlucky users meet it: special files given as
// inputs and outputs, symlinked and hard-linked images, other users' files, planted names in an
// output directory, signals in the middle of a write, concurrent edits, and outside texts in
// messages. Cases about permissions run as the user nobody (a forked child when the tests run as
// root; scripts/test.sh also runs this whole file as nobody). A timeout guards every case that
// could block: the test fails, the program is never given one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <csignal>
#include <iostream>
#include <thread>

#include "child_process.h"
#include "command_runs.h"
#include "file_contract_cases.h"
#include "file_io.h"
#include "image_builder.h"
#include "memory_edits.h"
#include "messages.h"
#include "test_support.h"

namespace ldr::test {
namespace {

using qv::test::child_limits;
using qv::test::NOBODY;

constexpr unsigned TIMEOUT = CHILD_TIMEOUT;

bool is_root() { return ::geteuid() == 0; }

// Runs ldrmux in a forked child (as nobody when asked) and returns its output lines.
std::vector<std::string> run_child(const std::vector<std::string>& args, child_limits limits = {}) {
  limits.timeout_seconds = TIMEOUT;
  const std::string out = qv::test::run_in_child([&] { return run(args).out; }, limits);
  return run_result{command_status::finished, out, {}}.lines();
}

std::string last_line(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

class FileContract : public shared_work_dir {};

// ---------- inputs and outputs that are not regular files ----------

TEST_F(FileContract, SpecialFilesAreRefusedAtOnceWhereverTheyAreGiven) {
  ASSERT_EQ(::mkfifo(p("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(p("job.ini").c_str(), 0666), 0);
  make_socket(p("socket"));
  fs::create_directory(p("subdir"));
  write_bytes(p("loader.img"), small_image());
  write_bytes(p("ddr.bin"), pattern(100, 1));
  const std::string fifo = p("fifo");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string last;
  } cases[] = {
      {"FIFO as --loader of change_ver", {"change_ver", "--loader", fifo, "--loader_ver", "2.0"}, fifo + " is not a regular file"},
      {"FIFO as --loader of unpack", {"unpack", "--loader", fifo, "--output", p("subdir")}, fifo + " is not a regular file"},
      {"FIFO as --cert", {"ins_cert", "--loader", p("loader.img"), "--cert", fifo}, fifo + " is not a regular file"},
      {"FIFO as a stage", pack_args(fifo, p("out.img")), fifo + " is not a regular file"},
      // A job file that cannot be read reads as an empty one.
      {"FIFO as a job file", {p("job.ini")}, "read ini exception,no section [CHIP_NAME]!"},
      {"FIFO as --output", pack_args(p("ddr.bin"), fifo), fifo + " is not a regular file"},
      {"socket as --cert", {"ins_cert", "--loader", p("loader.img"), "--cert", p("socket")}, p("socket") + " is not a regular file"},
      {"/dev/zero as --cert (no stale reason)", {"ins_cert", "--loader", p("loader.img"), "--cert", "/dev/zero"}, "/dev/zero is not a regular file"},
      {"directory as --output", pack_args(p("ddr.bin"), p("subdir")), p("subdir") + " is a directory"},
      {"directory as a stage", pack_args(p("subdir"), p("out.img")), p("subdir") + " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = run_child(c.args);
    EXPECT_EQ(last_line(lines), c.last);
    EXPECT_EQ(::access(p("out.img").c_str(), F_OK), -1) << "no image was written";
  }
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(read_bytes(p("loader.img")), small_image());
}

TEST_F(FileContract, ADeviceNodeAsOutputIsRefusedAndStaysANode) {
  if (!is_root()) GTEST_SKIP() << "making a device node needs root";
  ASSERT_EQ(::mknod(p("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);  // a copy of /dev/null
  fs::create_symlink("null", p("null-link"));
  write_bytes(p("ddr.bin"), pattern(100, 1));
  for (const std::string& output : {p("null"), p("null-link")}) {
    SCOPED_TRACE(output);
    const auto lines = run_child(pack_args(p("ddr.bin"), output));
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "pack loader ok."), lines.end());
    EXPECT_TRUE(last_line(lines).find("pack loader ok.") == std::string::npos) << last_line(lines);
  }
  EXPECT_EQ(fs::status(p("null")).type(), fs::file_type::character);
  EXPECT_EQ(fs::symlink_status(p("null-link")).type(), fs::file_type::symlink);
}

TEST_F(FileContract, PathsTheRunnerCannotReachGiveTheSystemsReason) {
  write_bytes(p("secret.img"), small_image());
  fs::permissions(p("secret.img"), fs::perms::none);
  fs::create_directory(p("closed"));
  write_bytes(p("closed/inside.img"), small_image());
  fs::permissions(p("closed"), fs::perms::none);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string last;
  } cases[] = {
      {"unreadable image", {"unpack", "--loader", p("secret.img"), "--output", dir.string()},
       "cannot open " + p("secret.img") + ": Permission denied"},
      {"unwritable image", {"del_cert", "--loader", p("secret.img")}, "cannot write to " + p("secret.img") + ": Permission denied"},
      {"image behind a closed directory", {"del_cert", "--loader", p("closed/inside.img")},
       "cannot reach " + p("closed/inside.img") + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(last_line(run_child(c.args, {.unprivileged = true})), c.last);
  }
  fs::permissions(p("closed"), fs::perms(0755));
}

// ---------- replacing files the user named ----------

// Each command that replaces the image the user named, on a symlink, a hard link and a file with
// setuid and setgid bits: the link stays and the file it points to changes; every hard link sees
// the new image; setuid, setgid and sticky bits are gone, the other bits stay.
TEST_F(FileContract, ReplacedImagesKeepLinksAndLoseSpecialBits) {
  write_bytes(p("cert.bin"), cert_bytes(9));
  write_bytes(p("ddr.bin"), pattern(100, 1));
  const byte_vector original = small_image();
  const struct {
    const char* name;
    std::vector<std::string> args;  // "IMG" stands for the image path given to the command
  } commands[] = {
      {"change_ver", {"change_ver", "--loader", "IMG", "--loader_ver", "2.0"}},
      {"ins_cert", {"ins_cert", "--loader", "IMG", "--cert", p("cert.bin")}},
      {"pack", {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("ddr.bin"), "--entry_loader",
                p("ddr.bin"), "--output", "IMG"}},
  };
  for (const auto& command : commands) {
    const auto with_image = [&](const std::string& image) {
      auto args = command.args;
      std::replace(args.begin(), args.end(), std::string("IMG"), image);
      return args;
    };
    {
      SCOPED_TRACE(std::string(command.name) + " through a symlink");
      fs::create_directory(p("tftp"));
      write_bytes(p("tftp/loader.img"), original);
      fs::create_symlink("tftp/loader.img", p("link.img"));
      const auto lines = run_child(with_image(p("link.img")));
      EXPECT_TRUE(last_line(lines).ends_with("ok.") || last_line(lines).starts_with("pack loader ok.")) << last_line(lines);
      EXPECT_EQ(fs::symlink_status(p("link.img")).type(), fs::file_type::symlink);
      EXPECT_NE(read_bytes(p("tftp/loader.img")), original) << "the file the link points to changed";
      EXPECT_EQ(names_in(p("tftp")), std::vector<std::string>{"loader.img"});
      fs::remove_all(p("tftp"));
      fs::remove(p("link.img"));
    }
    {
      SCOPED_TRACE(std::string(command.name) + " on a hard link");
      write_bytes(p("a.img"), original);
      fs::create_hard_link(p("a.img"), p("b.img"));
      const auto lines = run_child(with_image(p("a.img")));
      EXPECT_NE(read_bytes(p("a.img")), original);
      EXPECT_EQ(read_bytes(p("b.img")), read_bytes(p("a.img"))) << "every link sees the new image";
      EXPECT_EQ(fs::hard_link_count(p("a.img")), 2u);
      fs::remove(p("a.img"));
      fs::remove(p("b.img"));
    }
    {
      SCOPED_TRACE(std::string(command.name) + " on a setuid file");
      write_bytes(p("suid.img"), original);
      ASSERT_EQ(::chmod(p("suid.img").c_str(), 06755), 0);
      run_child(with_image(p("suid.img")));
      EXPECT_NE(read_bytes(p("suid.img")), original);
      struct stat st {};
      ASSERT_EQ(::stat(p("suid.img").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      fs::remove(p("suid.img"));
    }
  }
}

TEST_F(FileContract, RootEditingAnotherUsersImageKeepsItsOwner) {
  if (!is_root()) GTEST_SKIP() << "only root can give a file to another user";
  write_bytes(p("cert.bin"), cert_bytes(9));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"change_ver", "--loader", p("theirs.img"), "--loader_ver", "2.0"},
        std::vector<std::string>{"ins_cert", "--loader", p("theirs.img"), "--cert", p("cert.bin")},
        std::vector<std::string>{"del_cert", "--loader", p("theirs.img")}}) {
    SCOPED_TRACE(args.front());
    write_bytes(p("theirs.img"), args.front() == "del_cert" ? *insert_cert(small_image(), cert_bytes(9)) : small_image());
    ASSERT_EQ(::chown(p("theirs.img").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chmod(p("theirs.img").c_str(), 04640), 0);
    EXPECT_TRUE(last_line(run_child(args)).ends_with("ok.")) << args.front();
    struct stat st {};
    ASSERT_EQ(::stat(p("theirs.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_EQ(st.st_gid, NOBODY);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// As root, in a directory another user can write, with names planted before the run: what unpack
// and --create_head write are new files of root's, never written through a planted link, never
// inheriting a planted mode.
TEST_F(FileContract, FilesNamedFromInsideAnImageAreAlwaysNewFiles) {
  write_bytes(p("outside.txt"), pattern(10, 7));
  fs::create_directory(p("out"));
  fs::permissions(p("out"), fs::perms(0777));
  write_bytes(p("out/payload.bin"), pattern(5, 5));
  ASSERT_EQ(::chmod(p("out/payload.bin").c_str(), 04777), 0);
  fs::create_symlink("../outside.txt", p("out/evil.bin"));
  write_bytes(p("image.img"), build_image({.stages = {{stage_kind::k471, "payload", pattern(100, 1)},
                                                      {stage_kind::loader, "evil", pattern(100, 2)}}}));
  fs::create_directory(p("stages"));
  write_bytes(p("stages/ddr.bin"), pattern(100, 1));
  fs::create_symlink("../outside.txt", p("stages/UsbHead.bin"));

  const auto unpacked = qv::test::run_in_child(
      [&] {
        ::umask(022);
        return run({"unpack", "--loader", p("image.img"), "--output", p("out")}).out;
      },
      {.timeout_seconds = TIMEOUT});
  EXPECT_NE(unpacked.find("unpack loader ok."), std::string::npos) << unpacked;
  const auto headed = run_child({"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("stages/ddr.bin"),
                                 "--entry_loader", p("stages/ddr.bin"), "--create_head", "--output", p("headed.img")});
  EXPECT_TRUE(last_line(headed).starts_with("pack loader ok.")) << last_line(headed);

  EXPECT_EQ(read_bytes(p("outside.txt")), pattern(10, 7)) << "nothing was written through a planted link";
  for (const char* name : {"out/payload.bin", "out/evil.bin", "stages/UsbHead.bin"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::lstat(p(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07000, 0u) << "no planted setuid bit survives";
  }
  struct stat st {};
  ASSERT_EQ(::stat(p("out/payload.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "0666 less the umask";
}

TEST_F(FileContract, CreateHeadRefusesAStageThatIsTheHeadItWouldReplace) {
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("UsbHead.bin"), pattern(300, 2));  // listed as a stage, and in the head's place
  write_bytes(p("data.bin"), pattern(3000, 3));
  const auto lines = run_child({"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("ddr.bin"),
                                p("UsbHead.bin"), "--entry_loader", p("data.bin"), "--create_head", "--output", p("o.img")});
  EXPECT_EQ(last_line(lines), "cannot create " + p("UsbHead.bin") + ": " + p("UsbHead.bin") + " is listed as a stage");
  EXPECT_EQ(read_bytes(p("UsbHead.bin")), pattern(300, 2));
  EXPECT_FALSE(fs::exists(p("FlashHead.bin")));
  EXPECT_FALSE(fs::exists(p("o.img")));
}

// ---------- signals ----------

TEST_F(FileContract, NoTemporaryFileSurvivesAFatalSignal) {
  // Three large loader stages: the signal comes while the first one is written.
  const byte_vector big = pattern(24 << 20, 1);
  for (const char* name : {"l1.bin", "l2.bin", "l3.bin"}) write_bytes(p(name), big);
  write_bytes(p("ddr.bin"), pattern(100, 1));
  write_bytes(p("loader.img"), small_image());  // an earlier image at the output path
  const std::vector<std::string> args = {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("ddr.bin"),
                                         "--entry_loader", p("l1.bin"), p("l2.bin"), p("l3.bin"), "--output", p("loader.img")};
  const auto names_before = names_in(dir);
  for (const bool named : {false, true}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporary file, " + strsignal(sig));
      auto child = start_child(args, [named] { qv::use_named_temporaries(named); });
      ASSERT_TRUE(wait_for_line(child.out, "writing " + p("l1.bin")));
      if (sig == SIGPIPE) {
        ::close(child.out);  // as `ldrmux pack ... | head -1` does: the next line hits a closed pipe
        child.out = -1;
      } else {
        ::kill(child.pid, sig);
      }
      const int status = wait_for_end(child.pid);
      if (child.out >= 0) ::close(child.out);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      EXPECT_EQ(names_in(dir), names_before) << "a temporary file was left behind";
      EXPECT_EQ(read_bytes(p("loader.img")), small_image());
    }
  }
}

// ---------- concurrent edits ----------

// An edit waits for another program's edit of the same image; nothing is lost.
TEST_F(FileContract, ConcurrentEditsAreSerialised) {
  write_bytes(p("cert.bin"), cert_bytes(9));
  write_bytes(p("loader.img"), build_image({.stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                                       {stage_kind::loader, "FlashData", pattern(16 << 20, 2)},
                                                       {stage_kind::loader, "FlashHead", pattern(2048, 3)}}}));
  // Held by another process: the child's change_ver must wait until it is let go.
  const pid_t holder = hold_lock(p("loader.img"));
  auto waiting = start_child({"change_ver", "--loader", p("loader.img"), "--loader_ver", "3.4"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(waiting.pid, &status, WNOHANG), 0) << "the edit did not wait for the lock";
  ::kill(holder, SIGKILL);
  wait_for_end(holder);
  EXPECT_TRUE(wait_for_line(waiting.out, msg::CHANGE_VER_OK));
  ::close(waiting.out);
  status = wait_for_end(waiting.pid);
  EXPECT_TRUE(WIFEXITED(status));

  // ins_cert and change_ver racing on one image, several times: both changes always arrive.
  const std::size_t bare_size = fs::file_size(p("loader.img"));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(last_line(run({"del_cert", "--loader", p("loader.img")}).lines()), msg::DEL_CERT_OK);
    auto a = start_child({"ins_cert", "--loader", p("loader.img"), "--cert", p("cert.bin")});
    auto b = start_child({"change_ver", "--loader", p("loader.img"), "--loader_ver", "5." + std::to_string(round)});
    EXPECT_TRUE(wait_for_line(a.out, msg::INS_CERT_OK));
    EXPECT_TRUE(wait_for_line(b.out, msg::CHANGE_VER_OK));
    ::close(a.out);
    ::close(b.out);
    wait_for_end(a.pid);
    wait_for_end(b.pid);
    const byte_vector image = read_bytes(p("loader.img"));
    EXPECT_TRUE(check_image(image).has_value());
    EXPECT_EQ(u32_at(image, 6), 0x0500u + static_cast<std::uint32_t>(round)) << "the version change was lost";
    EXPECT_EQ(image.size(), bare_size + 2048) << "the certificate was lost";
  }
}

// Whether the system's table of locks shows a request for the read side of the lock of the file
// with inode `inode` that is waiting for another lock.
bool read_lock_waits(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string file = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find("READ") != std::string::npos &&
        line.find(file) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Waits until the child asks for the read side of the lock of `path`; false when it ended first.
bool waits_for_read_lock(pid_t child, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  while (!read_lock_waits(st.st_ino)) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// unpack and info read an image under the read side of the edit lock: they wait for an edit in
// progress and read what it wrote, and an edit cannot start while they read.
TEST_F(FileContract, ReadersHoldEditsOffForTheirWholeRead) {
  const auto image_with = [](std::uint32_t version, std::uint8_t seed) {
    return build_image({.version = version, .stages = {{stage_kind::k471, "ddr", pattern(2048, seed)},
                                                       {stage_kind::loader, "FlashHead", pattern(2048, 3)}}});
  };
  fs::create_directory(p("out"));
  const struct {
    std::vector<std::string> args;
    std::string last;
  } readers[] = {
      {{"unpack", "--loader", p("loader.img"), "--output", p("out")}, msg::UNPACK_OK},
      {{"info", "--loader", p("loader.img")}, msg::INFO_OK},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.args.front());
    write_bytes(p("loader.img"), image_with(0x120, 1));
    const pid_t holder = hold_lock(p("loader.img"));
    auto child = start_child(reader.args);
    const bool waited = waits_for_read_lock(child.pid, p("loader.img"));
    EXPECT_TRUE(waited) << "the reader did not wait for the edit";
    write_bytes(p("loader.img"), image_with(0x0304, 7));  // what the edit writes before it ends
    ::kill(holder, SIGKILL);
    wait_for_end(holder);
    const auto lines = remaining_lines(child.out);
    ::close(child.out);
    wait_for_end(child.pid);
    EXPECT_EQ(last_line(lines), reader.last);
    if (reader.args.front() == "unpack") {
      EXPECT_EQ(read_bytes(p("out/ddr.bin")), pattern(2048, 7));
    } else {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "loader version  3.4"), lines.end());
    }
  }

  // An edit finds the image busy while unpack writes its stages (read twice, more than one pass
  // holds open); another reader does not. The child's output is a pipe of one page that the test
  // stops reading: the child cannot get past the next stage line, with the image still held.
  std::vector<stage_description> many;
  for (int i = 0; i < 250; ++i) {  // 8 KiB of stage lines
    many.push_back({stage_kind::k471, std::string(16, 'x') + std::to_string(i), pattern(100, 1)});
  }
  write_bytes(p("loader.img"), build_image({.stages = many}));
  auto unpacking = start_child(readers[0].args, [] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096); });
  ASSERT_TRUE(wait_for_line(unpacking.out, "unpacking " + many.front().name));
  const bool shared = qv::input_file::open(p("loader.img"), qv::edit_lock::shared).has_value();
  const auto edit = qv::input_file::open(p("loader.img"), qv::edit_lock::fail_if_busy);
  EXPECT_TRUE(shared);
  EXPECT_FALSE(edit.has_value()) << "an edit could start while unpack read the image";
  if (!edit) {
    EXPECT_EQ(edit.error().message, p("loader.img") + " is being changed by another program");
  }
  EXPECT_EQ(last_line(remaining_lines(unpacking.out)), msg::UNPACK_OK);
  ::close(unpacking.out);
  wait_for_end(unpacking.pid);
}

// ---------- outside texts in messages, and output paths checked first ----------

TEST_F(FileContract, OutsideTextsAreEscapedAndOutputPathsCheckedFirst) {
  write_bytes(p("ddr.bin"), pattern(100, 1));
  const std::string escape_name = p("bad\x1b[31mred\nline.img");
  const std::string long_name = p(std::string(300, 'n') + ".img");
  {
    std::ofstream job(p("job.ini"));
    job << "[CHIP_NAME]\nNAME=QV7085\n[VERSION]\nMAJOR=1\nMINOR=2\n[CODE471_OPTION]\nNUM=1\nPath1="
        << p("st\x07.bin") << "\n[CODE472_OPTION]\nNUM=0\n[LOADER_OPTION]\nNUM=1\nFlashData=" << p("ddr.bin")
        << "\n[OUTPUT]\nPATH=" << p("job.img") << "\n";
  }
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string last;
  } cases[] = {
      {"terminal escape and line feed in an argument", {"del_cert", "--loader", escape_name},
       p("bad\\x1b[31mred\\nline.img") + " is not existed"},
      {"control character in a job file path", {p("job.ini")}, p("st\\x07.bin") + " is not existed"},
      {"empty output", pack_args(p("ddr.bin"), ""), "the output path is empty"},
      {"output in a missing directory", pack_args(p("ddr.bin"), p("none/o.img")),
       "cannot create a file in " + p("none") + ": No such file or directory"},
      {"output name too long", pack_args(p("ddr.bin"), long_name), "cannot create " + long_name + ": File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = run_child(c.args);
    EXPECT_EQ(last_line(lines), c.last);
    for (const auto& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  EXPECT_FALSE(fs::exists(p("job.img")));
}

// ---------- size before reading, pieces instead of a mapping ----------

TEST_F(FileContract, AHugeCertificateIsRefusedByItsSizeWithoutBeingRead) {
  write_bytes(p("loader.img"), small_image());
  for (const auto& [tag, message] : {std::pair{std::string("QVPK"), std::string(msg::CERT_SIZE_INVALID)},
                                     std::pair{std::string("XXXX"), std::string(msg::CERT_TAG_INVALID)}}) {
    SCOPED_TRACE(message);
    {
      std::ofstream cert(p("huge.cert"), std::ios::binary | std::ios::trunc);
      cert << tag;
    }
    fs::resize_file(p("huge.cert"), std::uintmax_t{5} << 30);  // sparse: 5 GiB that take no disk
    // 256 MiB of address space is far below the file: reading it whole would fail. (The
    // sanitizers reserve far more address space than that, so they run without the limit.)
    const auto out = qv::test::run_in_child(
        [&] {
#ifndef __SANITIZE_ADDRESS__
          const rlimit small{rlim_t{256} << 20, rlim_t{256} << 20};
          ::setrlimit(RLIMIT_AS, &small);
#endif
          return run({"ins_cert", "--loader", p("loader.img"), "--cert", p("huge.cert")}).out;
        },
        {.timeout_seconds = TIMEOUT});
    EXPECT_EQ(last_line(run_result{command_status::finished, out, {}}.lines()), message);
  }
  EXPECT_EQ(read_bytes(p("loader.img")), small_image());
}

TEST_F(FileContract, AFileShorterThanWhenItWasOpenedEndsWithAMessage) {
  write_bytes(p("image.img"), pattern(3 << 20, 1));
  auto file = qv::input_file::open(p("image.img"));
  ASSERT_TRUE(file.has_value());
  fs::resize_file(p("image.img"), 1 << 20);
  byte_vector piece(1 << 20);
  EXPECT_TRUE(file->read_at(0, piece).has_value());
  const auto beyond = file->read_at(2 << 20, piece);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().message, p("image.img") + " changed while it was read");
}

}  // namespace
}  // namespace ldr::test
