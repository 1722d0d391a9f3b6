#pragma once
// What the file contract's ldrmux cases share: ldrmux run in a forked child whose standard output
// is a pipe to the test, a process that holds an image's edit lock (for the cases where the program
// races another or is signalled), a work directory every user may reach, and small inputs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "command_runs.h"
#include "file_io.h"
#include "image_builder.h"
#include "temp_dir.h"
#include "test_support.h"

namespace ldr::test {

// How long a child may take before it is killed: the test fails instead of hanging.
inline constexpr unsigned CHILD_TIMEOUT = 20;

struct running_child {
  pid_t pid;
  int out;  // the read end of the child's standard output
};

// Starts ldrmux in a forked child whose standard output is a pipe to the test; `prepare` runs in
// the child first. Signals the test process was started with ignored get their default action
// back, so that a signal case sees what a user's shell gives (the program keeps a signal its
// caller ignores). No core file is written.
inline running_child start_child(const std::vector<std::string>& args, const std::function<void()>& prepare = {}) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) ::signal(sig, SIG_DFL);
    }
    ::alarm(CHILD_TIMEOUT);
    if (prepare) prepare();
    run_ldrmux(args, {std::cout, std::cerr});
    std::cout.flush();
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Reads the child's output until a line starting with `wanted` has arrived.
inline bool wait_for_line(int fd, const std::string& wanted) {
  std::string seen;
  char c;
  while (::read(fd, &c, 1) == 1) {
    if (c != '\n') {
      seen += c;
      continue;
    }
    if (seen.starts_with(wanted)) return true;
    seen.clear();
  }
  return false;
}

// Every line the child still writes, until it closes its output.
inline std::vector<std::string> remaining_lines(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return run_result{command_status::finished, text, {}}.lines();
}

inline int wait_for_end(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// A process that holds the edit lock of `path`, as an edit of another ldrmux does, until it is
// killed. (A lock taken in the test process itself would be shared by every child forked later.)
inline pid_t hold_lock(const std::string& path) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto locked = qv::input_file::open(path, qv::edit_lock::wait);
    if (!locked) ::_exit(1);
    if (::write(ready[1], "L", 1) != 1) ::_exit(1);
    ::alarm(CHILD_TIMEOUT);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c;
  EXPECT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  return pid;
}

// A certificate: 2048 bytes starting with the tag.
inline byte_vector cert_bytes(std::uint8_t seed) {
  byte_vector cert = pattern(2048, seed);
  std::copy_n("QVPK", 4, cert.begin());
  return cert;
}

// An image with a 471 stage, a FlashData and a FlashHead stage.
inline byte_vector small_image() {
  return build_image({.stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                 {stage_kind::loader, "FlashData", pattern(3000, 2)},
                                 {stage_kind::loader, "FlashHead", pattern(2048, 3)}}});
}

// A directory that every user may work in, so that a child running as nobody reaches every file,
// and the arguments of the smallest pack.
class shared_work_dir : public ::testing::Test {
 protected:
  temp_dir root;
  fs::path dir = root / "work";

  void SetUp() override {
    fs::permissions(root.path(), fs::perms(0755));
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms(0777));
  }
  std::string p(const std::string& name) const { return (dir / name).string(); }
  std::vector<std::string> pack_args(const std::string& stage, const std::string& output,
                                     const std::string& version = "1.32") const {
    return {"pack", "--chip", "QV7085", "--loader_ver", version, "--entry_471", stage, "--entry_loader", stage,
            "--output", output};
  }
};

}  // namespace ldr::test
