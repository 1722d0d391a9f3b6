#pragma once
// Real file systems as the file contract's cases need them: a small disk of a test's own, a FUSE
// file system without fallocate or O_TMPFILE, the kernel's protection of links and files in
// shared directories switched on for a while, and ACLs and extended attributes set and read as a
// user sets and reads them (the commands of the acl package, the xattr calls).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

namespace fs = std::filesystem;

// A tmpfs of 2 MiB of its own (root only), unmounted with whatever it holds when the object goes.
// tmpfs counts its space in whole pages; a filler file takes all of it but the pages a case leaves.
class small_disk {
 public:
  static constexpr const char* FILLER = "filler";

  explicit small_disk(fs::path at) : path_(std::move(at)) {
    fs::create_directory(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0755") == 0;
    if (!mounted_) failure_ = std::strerror(errno);
  }
  ~small_disk() {
    if (mounted_ && ::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

  std::uint64_t page() const { return facts().f_frsize; }
  std::uint64_t free_pages() const { return facts().f_bavail; }
  std::uint64_t pages_of(std::uint64_t size) const { return (size + page() - 1) / page(); }

  // Fills the disk with the filler file until it is full, then gives back exactly `pages` pages.
  void leave_free(std::uint64_t pages) const {
    const int fd = ::open((path_ / FILLER).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(page(), 'f');
    std::uint64_t size = 0;
    int error = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n <= 0) {
        error = errno;
        break;
      }
      size += static_cast<std::uint64_t>(n);
    }
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(free_pages(), 0u) << "the filler takes the whole disk";
    ASSERT_GE(size, pages * page());
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size - pages * page())), 0);
    ::close(fd);
    ASSERT_EQ(free_pages(), pages);
  }

 private:
  struct statvfs facts() const {
    struct statvfs st {};
    ::statvfs(path_.c_str(), &st);
    return st;
  }
  fs::path path_;
  bool mounted_ = false;
  std::string failure_;
};

inline constexpr const char* PROTECTED_SYMLINKS = "/proc/sys/fs/protected_symlinks";
inline constexpr const char* PROTECTED_REGULAR = "/proc/sys/fs/protected_regular";

inline std::optional<int> kernel_setting(const char* setting) {
  std::ifstream in(setting);
  int value = -1;
  if (!(in >> value)) return std::nullopt;
  return value;
}


// One of the kernel's protections of shared directories (fs.protected_symlinks,
// fs.protected_regular) switched on while the object lives, when it was off and /proc/sys can be
// written; switched off again at the end.
class kernel_protection_on {
 public:
  explicit kernel_protection_on(const char* setting = PROTECTED_SYMLINKS) : setting_(setting) {
    if (kernel_setting(setting_) != 0) return;
    std::ofstream out(setting_);
    out << 1 << std::flush;
    raised_ = out.good() && kernel_setting(setting_) == 1;
  }
  ~kernel_protection_on() {
    if (raised_) std::ofstream(setting_) << 0 << std::flush;
  }
  kernel_protection_on(const kernel_protection_on&) = delete;
  kernel_protection_on& operator=(const kernel_protection_on&) = delete;
  bool raised() const { return raised_; }

 private:
  const char* setting_;
  bool raised_ = false;
};

// Runs `cases` once with the kernel's protection as the machine has it, and when that is off,
// once more with it on: the program's own rule must hold either way.
inline void under_both_kernel_settings(const std::function<void()>& cases, const char* setting = PROTECTED_SYMLINKS) {
  const std::string name = std::string("fs.") + fs::path(setting).filename().string();
  {
    SCOPED_TRACE(name + " as found: " + std::to_string(kernel_setting(setting).value_or(-1)));
    cases();
  }
  kernel_protection_on protection(setting);
  if (protection.raised()) {
    SCOPED_TRACE(name + " 1");
    cases();
  }
}

// The standard output of a shell command, or nothing when it failed.
inline std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A FUSE view of a directory (bindfs), which has neither fallocate nor O_TMPFILE, as NFSv3, SMB
// and sshfs have neither; unmounted when the object goes. It needs root, /dev/fuse and bindfs.
class fuse_view {
 public:
  static constexpr long FUSE_MAGIC = 0x65735546;

  fuse_view(const fs::path& source, fs::path at) : path_(std::move(at)) {
    fs::create_directory(path_);
    if (::geteuid() != 0) {
      failure_ = "mounting a FUSE file system here needs root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      failure_ = std::string("/dev/fuse: ") + std::strerror(errno);
      return;
    }
    failure_ = output_of("bindfs " + quoted(source) + " " + quoted(path_) + " 2>&1; true").value_or("");
    struct statfs facts {};
    mounted_ = ::statfs(path_.c_str(), &facts) == 0 && facts.f_type == FUSE_MAGIC;
    if (!mounted_ && failure_.empty()) failure_ = "bindfs mounted nothing";
  }
  ~fuse_view() {
    if (mounted_ && ::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  }
  fuse_view(const fuse_view&) = delete;
  fuse_view& operator=(const fuse_view&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string failure_;
};

// getfacl's listing: owner, group, every entry and the mask.
inline std::string acl_of(const fs::path& path) {
  return output_of("getfacl -p -- " + quoted(path) + " 2>/dev/null").value_or("(getfacl failed)");
}

inline bool set_acl(const fs::path& path, const std::string& entry) {
  return std::system(("setfacl -m " + entry + " -- " + quoted(path) + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool set_attribute(const fs::path& path, const std::string& name, const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

inline std::optional<std::string> attribute(const fs::path& path, const std::string& name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// Why the file system of `dir` cannot hold what the cases need; empty when it can.
inline std::string attributes_unsupported(const fs::path& dir) {
  const fs::path probe = dir / "probe";
  std::ofstream(probe) << "probe";
  std::string why;
  if (!set_attribute(probe, "user.probe", "1")) {
    why = std::string("the file system takes no user extended attributes: ") + std::strerror(errno);
  } else if (!set_acl(probe, "u:nobody:r")) {
    why = "the file system takes no POSIX ACLs (or setfacl is missing)";
  }
  fs::remove(probe);
  return why;
}

}  // namespace qv::test
