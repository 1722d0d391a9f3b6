// Every command that writes, on a disk that refuses: a small file-size limit and a read-only
// directory. Each ends with one message line, prints no "ok." line, and leaves every earlier
// file byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "child_process.h"
#include "command_runs.h"
#include "image_builder.h"
#include "test_support.h"

namespace ldr::test {
namespace {

using qv::test::child_limits;

// Each test gets a work directory with all inputs, an image without and one with a certificate,
// and an output directory that already holds a file. The tests take a snapshot before and after
// each command and expect no difference.
class FaultInjection : public ::testing::Test {
 protected:
  temp_dir root;
  // Initialized from root, so it must stay declared after it.
  fs::path dir = root / "work";  // readable by everyone, so an unprivileged child can read the inputs

  void SetUp() override {
    // The child running as another user has to pass through this directory to reach the inputs.
    fs::permissions(root.path(), fs::perms(0755));
    fs::create_directory(dir);
    fs::create_directory(dir / "out");
    write_bytes(dir / "ddr.bin", pattern(100, 1));
    write_bytes(dir / "data.bin", pattern(9000, 2));
    byte_vector head = pattern(2048, 3);
    write_bytes(dir / "head.bin", head);
    byte_vector cert = pattern(2048, 4);
    std::copy_n("QVPK", 4, cert.begin());
    write_bytes(dir / "cert.bin", cert);
    write_bytes(dir / "loader.img", build_image({.stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                                            {stage_kind::loader, "FlashData", pattern(9000, 2)},
                                                            {stage_kind::loader, "FlashHead", head}}}));
    fs::copy_file(dir / "loader.img", dir / "certified.img");
    // del_cert needs an image that holds a certificate; loader.img stays without one for ins_cert.
    run({"ins_cert", "--loader", (dir / "certified.img").string(), "--cert", (dir / "cert.bin").string()});
    write_bytes(dir / "out" / "ddr.bin", pattern(10, 9));  // an earlier unpacked stage
  }

  // Every file below the work directory with its content.
  std::map<std::string, byte_vector> snapshot() const {
    std::map<std::string, byte_vector> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      // Keys are paths relative to the work directory, so comparing two snapshots finds changed
      // content as well as files that were added or removed.
      if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_bytes(e.path());
    }
    return files;
  }

  // Directories keep read and search permission, so the inputs can still be opened and listed;
  // only creating, renaming and removing entries is denied.
  void make_read_only() {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      fs::permissions(e.path(), e.is_directory() ? fs::perms(0555) : fs::perms(0444));
    }
    // The iterator does not yield the directory it starts from, so that one is set separately.
    fs::permissions(dir, fs::perms(0555));
  }
};

struct write_case {
  const char* name;
  std::vector<std::string> args;
};

// Each command aims at a file or directory that already holds earlier content, pack included, so a
// half-done write would show in the snapshot.
std::vector<write_case> writing_commands(const fs::path& d) {
  const auto p = [&](const char* name) { return (d / name).string(); };
  return {
      {"pack", {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("ddr.bin"), "--entry_loader",
                p("data.bin"), "--output", p("loader.img")}},
      {"pack --create_head", {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", p("ddr.bin"),
                              "--entry_loader", p("data.bin"), "--create_head", "--output", p("loader.img")}},
      {"unpack", {"unpack", "--loader", p("loader.img"), "--output", p("out")}},
      {"change_ver", {"change_ver", "--loader", p("loader.img"), "--loader_ver", "2.0"}},
      {"ins_cert", {"ins_cert", "--loader", p("loader.img"), "--cert", p("cert.bin")}},
      {"del_cert", {"del_cert", "--loader", p("certified.img")}},
  };
}

void expect_one_failure_line(const std::string& out, const std::map<std::string, byte_vector>& before,
                             const std::map<std::string, byte_vector>& after) {
  EXPECT_EQ(out.find("ok."), std::string::npos) << out;
  ASSERT_FALSE(out.empty());
  // The search starts before the final newline: in "a\nb\n" it finds the newline at index 1 and
  // the last line starts at 2. With a single line rfind gives npos, and npos + 1 is 0, the whole
  // text.
  const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
  EXPECT_TRUE(last.starts_with("cannot ")) << out;
  EXPECT_EQ(after, before) << "an earlier file changed or a file was left behind";
}

TEST_F(FaultInjection, SmallFileSizeLimit) {
  // 1000 bytes: every output here is larger, the earlier small stage file too.
  for (const auto& c : writing_commands(dir)) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot();
    // The limit applies to a whole process, so the command runs in a child and only its output
    // text comes back; the snapshots are taken outside the limit.
    const std::string out = qv::test::run_in_child([&] { return run(c.args).out; }, child_limits{.file_size_limit = 1000});
    expect_one_failure_line(out, before, snapshot());
  }
}

TEST_F(FaultInjection, ReadOnlyDirectory) {
  // Once is enough for all commands, since none of them may change anything.
  make_read_only();
  for (const auto& c : writing_commands(dir)) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot();
    // Root is not held back by permission bits, so the child gives up its privileges; otherwise
    // the writes would succeed.
    const std::string out = qv::test::run_in_child([&] { return run(c.args).out; }, child_limits{.unprivileged = true});
    expect_one_failure_line(out, before, snapshot());
  }
}

}  // namespace
}  // namespace ldr::test
