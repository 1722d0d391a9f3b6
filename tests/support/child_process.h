#pragma once
// Runs a piece of work in a forked child under restrictions a user's machine may impose: a limit
// on the size of files it writes (with SIGXFSZ ignored, so writes fail with EFBIG instead of
// killing it), or the rights of an unprivileged user (so a read-only directory is read-only even
// when the tests run as root). The child's text comes back through a pipe.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv::test {

struct child_limits {
  std::optional<rlim_t> file_size_limit{};
  bool unprivileged = false;  // run as the user nobody (no other groups) when the tests run as root
  std::optional<unsigned> timeout_seconds{};
};

inline constexpr uid_t NOBODY = 65534;

inline void apply_limits(const child_limits& limits) {
  if (limits.file_size_limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{*limits.file_size_limit, *limits.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
  }
  if (limits.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(3);
  }
  // The work is killed by SIGALRM when it blocks: the test fails instead of hanging.
  if (limits.timeout_seconds) ::alarm(*limits.timeout_seconds);
}

// Returns what `work` returned in the child.
inline std::string run_in_child(const std::function<std::string()>& work, const child_limits& limits) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipe_fds[0]);
    apply_limits(limits);
    const std::string out = work();
    const ssize_t written = ::write(pipe_fds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended abnormally: " << status;
  return out;
}

}  // namespace qv::test
