// The file contract on POSIX systems (Linux): every system call of common/ is in this file.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "file_io.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int LINK_HOPS = 40;  // as the kernel allows before ELOOP
constexpr std::size_t COPY_PIECE = std::size_t{1} << 20;

// Closes a descriptor when it goes out of scope, unless released.
class fd_guard {
 public:
  explicit fd_guard(int fd = -1) : fd_(fd) {}
  ~fd_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  fd_guard(fd_guard&& other) noexcept : fd_(other.release()) {}
  fd_guard& operator=(fd_guard&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string not_regular(const fs::path& path) { return shown(path) + " is not a regular file"; }
std::string changed_while_read(const fs::path& path) { return shown(path) + " changed while it was read"; }

// ----- Signals: no named temporary file survives SIGINT, SIGTERM, SIGHUP or SIGPIPE -----

// A temporary file that has a name, for the signal handler to remove: its directory and name.
struct pending_slot {
  std::atomic<int> dir_fd{-1};
  char name[32] = {};
};
constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr std::size_t PENDING_SLOTS = 8;
pending_slot g_pending[PENDING_SLOTS];
struct sigaction g_previous[std::size(FATAL_SIGNALS)];

void remove_pending_and_die(int sig) {
  const int saved = errno;
  for (auto& slot : g_pending) {
    const int dir = slot.dir_fd.load();
    if (dir >= 0) ::unlinkat(dir, slot.name, 0);
  }
  // The signal's earlier action (normally the default: the process ends by this signal) runs
  // once this handler returns, as the signal is blocked here and stays pending.
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    if (FATAL_SIGNALS[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  }
  ::raise(sig);
  errno = saved;
}

void install_signal_cleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
      struct sigaction current {};
      ::sigaction(FATAL_SIGNALS[i], nullptr, &current);
      // A signal the program was told to ignore (nohup) stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      g_previous[i] = current;
      struct sigaction handler {};
      handler.sa_handler = remove_pending_and_die;
      sigfillset(&handler.sa_mask);
      ::sigaction(FATAL_SIGNALS[i], &handler, nullptr);
    }
  });
}

// Holds the fatal signals back while a step must not be cut in half.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : FATAL_SIGNALS) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~signals_held() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_;
};

// Registers a named temporary file; returns its slot, or -1 when every slot is taken (then it is
// removed on errors but not on signals, which no command here comes near).
int register_pending(int dir_fd, const std::string& name) {
  for (std::size_t i = 0; i < PENDING_SLOTS; ++i) {
    auto& slot = g_pending[i];
    if (slot.dir_fd.load() >= 0) continue;
    std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
    slot.dir_fd.store(dir_fd);
    return static_cast<int>(i);
  }
  return -1;
}

void unregister_pending(int slot) {
  if (slot >= 0) g_pending[slot].dir_fd.store(-1);
}

// ----- Small helpers -----

std::string random_temp_name() {
  std::uint8_t bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter++ ^ static_cast<unsigned>(::getpid());
    std::memcpy(bytes, &n, sizeof n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string name = ".tmp-";
  for (const std::uint8_t b : bytes) {
    name += hex[b >> 4];
    name += hex[b & 15];
  }
  return name;
}

// The mode a new file gets: 0666 less the umask, read without changing it where the system allows.
mode_t mode_for_new_files() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The file a path leads to after following every symlink, also when the last one leads nowhere
// yet (the file is then created at the link's destination, as the shell's ">" does).
result<fs::path> resolve_links(const fs::path& path) {
  std::string p = path.string();
  for (int hops = 0; hops < LINK_HOPS; ++hops) {
    std::vector<char> target(PATH_MAX);
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size() - 1);
    if (n < 0) {
      const int error = errno;
      // Not a link, or nothing there to follow: opening or creating it says what is wrong.
      if (error == EINVAL || error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) return fs::path(p);
      return fail(describe_errno("reach", path, error));
    }
    const std::string next(target.data(), static_cast<std::size_t>(n));
    if (!next.empty() && next.front() == '/') {
      p = next;
    } else {
      p = p.substr(0, p.rfind('/') + 1) + next;
    }
  }
  return fail(describe_errno("reach", path, ELOOP));
}

result<void> write_all(int fd, std::span<const std::uint8_t> data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(describe_errno("write", path, errno));
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Copies `size` bytes from the start of `from` over the start of `to`, in the kernel where it can.
result<void> copy_contents(int from, int to, std::uint64_t size, const fs::path& path) {
  loff_t in = 0;
  loff_t out = 0;
  while (static_cast<std::uint64_t>(in) < size) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - static_cast<std::uint64_t>(in)), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      return fail(describe_errno("write", path, errno));
    }
    break;  // no kernel copy here (or an early end): the rest goes through a buffer
  }
  std::vector<std::uint8_t> buffer;
  while (static_cast<std::uint64_t>(in) < size) {
    buffer.resize(COPY_PIECE);
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), in);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(describe_errno("write", path, n < 0 ? errno : EIO));
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), out);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(describe_errno("write", path, errno));
      done += w;
      out += w;
    }
    in += n;
  }
  return {};
}

// Opens a regular file for reading without blocking on a FIFO or a device.
result<fd_guard> open_regular(const fs::path& path) {
  fd_guard fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int error = errno;
    struct stat st {};
    // A socket cannot be opened at all (ENXIO); say what it is rather than the odd reason.
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(not_regular(path));
    return fail(describe_errno("open", path, error));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(describe_errno("open", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(path));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(describe_errno("open", path, errno));
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the edit lock of the file that is at `path` now: a file replaced while this waited is
// opened again, since a lock on the old one guards nothing.
result<fd_guard> open_locked(const fs::path& path, edit_lock lock) {
  // A file opened for an edit is one the runner may change.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(describe_errno("write to", path, EISDIR));
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return fail(describe_errno("write to", path, errno));
  }
  for (;;) {
    auto fd = open_regular(path);
    if (!fd) return fail(fd.error());
    const int operation = lock == edit_lock::wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    int locked;
    while ((locked = ::flock(fd->get(), operation)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      if (errno == EWOULDBLOCK) return fail(shown(path) + " is being changed by another program");
      return fail(describe_errno("lock", path, errno));
    }
    struct stat held {};
    struct stat now {};
    if (::fstat(fd->get(), &held) != 0) return fail(describe_errno("open", path, errno));
    if (::stat(path.c_str(), &now) == 0 && same_file(held, now)) return std::move(*fd);
  }
}

}  // namespace

// ----- Messages -----

std::string describe_errno(const char* what, const fs::path& path, int error) {
  return std::string("cannot ") + what + " " + shown(path) + ": " + std::strerror(error);
}

// ----- Probing -----

path_probe probe_path(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {path_kind::nothing, {}};
    return {path_kind::unreachable, std::strerror(error)};
  }
  if (S_ISREG(st.st_mode)) return {path_kind::regular, {}};
  if (S_ISDIR(st.st_mode)) return {path_kind::directory, {}};
  return {path_kind::other, {}};
}

// ----- Reading -----

result<input_file> input_file::open(const fs::path& path, edit_lock lock) {
  auto fd = lock == edit_lock::none ? open_regular(path) : open_locked(path, lock);
  if (!fd) return fail(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fail(describe_errno("open", path, errno));
  return input_file(path, fd->release(), static_cast<std::uint64_t>(st.st_size));
}

input_file::input_file(input_file&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), size_(other.size_), position_(other.position_) {
  other.handle_ = -1;
}

input_file& input_file::operator=(input_file&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    size_ = other.size_;
    position_ = other.position_;
    other.handle_ = -1;
  }
  return *this;
}

input_file::~input_file() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

result<void> input_file::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (offset > size_ || buffer.size() > size_ - offset) return fail(changed_while_read(path_));
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer.data() + got, buffer.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(describe_errno("read", path_, errno));
    }
    if (n == 0) return fail(changed_while_read(path_));
    got += static_cast<std::size_t>(n);
  }
  return {};
}

result<std::size_t> input_file::read(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer.data() + got, buffer.size() - got,
                              static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(describe_errno("read", path_, errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    position_ += static_cast<std::uint64_t>(n);
  }
  return got;
}

// ----- Output checks -----

result<void> check_output_path(const fs::path& path) {
  if (path.empty()) return fail("the output path is empty");
  struct stat st {};
  // What the system reaches through the path: also a pipe or socket behind /proc/self/fd/N,
  // which has no name to resolve to.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return fail(not_regular(path));
  auto resolved = resolve_links(path);
  if (!resolved) return fail(resolved.error());
  if (::stat(resolved->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(shown(path) + " is a directory");
    if (!S_ISREG(st.st_mode)) return fail(not_regular(path));
    return {};
  }
  if (errno != ENOENT) return fail(describe_errno("create", path, errno));
  const fs::path dir = resolved->has_parent_path() ? resolved->parent_path() : fs::path(".");
  if (resolved->filename().empty()) return fail(shown(path) + " is a directory");
  if (::stat(dir.c_str(), &st) != 0) return fail(describe_errno("create a file in", dir, errno));
  if (!S_ISDIR(st.st_mode)) return fail(describe_errno("create a file in", dir, ENOTDIR));
  const long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && resolved->filename().string().size() > static_cast<std::size_t>(name_max)) {
    return fail(describe_errno("create", path, ENAMETOOLONG));
  }
  return {};
}

// ----- Output directories -----

result<output_directory> output_directory::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(describe_errno("open", path, errno));
  return output_directory(path, fd);
}

output_directory::output_directory(output_directory&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = -1;
}

output_directory& output_directory::operator=(output_directory&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

output_directory::~output_directory() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// ----- Replacing -----

struct atomic_file::state {
  fs::path shown_path;  // the path as the user gave it, for messages
  fd_guard own_dir;     // the target's directory, when this file opened it
  int dir = -1;         // the directory the file is created in
  std::string base;     // the target's name in it
  bool user_file = false;
  fd_guard temp;
  std::string temp_name;  // set while the temporary file has a name
  int slot = -1;
  std::uint64_t written = 0;

  ~state() { discard(); }

  void discard() noexcept {
    temp = fd_guard();
    if (!temp_name.empty()) ::unlinkat(dir, temp_name.c_str(), 0);
    temp_name.clear();
    unregister_pending(slot);
    slot = -1;
  }
};

namespace {

// Where the temporary file is unnamed until complete (O_TMPFILE with /proc to name it); elsewhere
// it is named at once and the signal handler knows the name.
std::atomic<bool> g_named_temporaries{false};

bool unnamed_temporaries() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available && !g_named_temporaries.load();
}

result<void> open_temporary(atomic_file::state& s, mode_t mode) {
  if (unnamed_temporaries()) {
    const int fd = ::openat(s.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
      s.temp = fd_guard(fd);
      return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT) {
      return fail(describe_errno("create a file beside", s.shown_path, errno));
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = random_temp_name();
    signals_held held;  // the name is known to the handler before the file exists
    const int slot = register_pending(s.dir, name);
    const int fd = ::openat(s.dir, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      s.temp = fd_guard(fd);
      s.temp_name = name;
      s.slot = slot;
      if (::fchmod(fd, mode) != 0) return fail(describe_errno("create a file beside", s.shown_path, errno));
      return {};
    }
    const int error = errno;
    unregister_pending(slot);
    if (error != EEXIST) return fail(describe_errno("create a file beside", s.shown_path, error));
  }
  return fail(describe_errno("create a file beside", s.shown_path, EEXIST));
}

// Owner, group and permission bits of the file being replaced, never setuid, setgid or sticky.
// When the group cannot be kept, the group's bits are dropped: they were meant for another group.
result<void> keep_metadata(const atomic_file::state& s, const struct stat& old) {
  const int fd = s.temp.get();
  mode_t mode = old.st_mode & 0777;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return fail(describe_errno("keep the owner of", s.shown_path, errno));
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      if (errno != EPERM) return fail(describe_errno("keep the owner of", s.shown_path, errno));
      mode &= static_cast<mode_t>(~0070);
    }
  }
  if (::fchmod(fd, mode) != 0) return fail(describe_errno("keep the permissions of", s.shown_path, errno));
  return {};
}

// Gives the complete temporary file the target's name in one step.
result<void> rename_over(atomic_file::state& s) {
  signals_held held;
  if (s.temp_name.empty()) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", s.temp.get());
    for (int attempt = 0;; ++attempt) {
      const std::string name = random_temp_name();
      if (::linkat(AT_FDCWD, proc, s.dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        s.temp_name = name;
        s.slot = register_pending(s.dir, name);
        break;
      }
      if (errno != EEXIST || attempt == 100) return fail(describe_errno("replace", s.shown_path, errno));
    }
  }
  if (::renameat(s.dir, s.temp_name.c_str(), s.dir, s.base.c_str()) != 0) {
    return fail(describe_errno("replace", s.shown_path, errno));
  }
  s.temp_name.clear();
  unregister_pending(s.slot);
  s.slot = -1;
  return {};
}

// Writes the complete new content over a file with several hard links, so that every link sees
// it. Only a crash or SIGKILL during the copy can leave it mixed; the fatal signals wait.
result<void> update_in_place(atomic_file::state& s, const struct stat& target) {
  fd_guard out(::openat(s.dir, s.base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (out.get() < 0) return fail(describe_errno("write", s.shown_path, errno));
  struct stat opened {};
  if (::fstat(out.get(), &opened) != 0 || !same_file(opened, target)) {
    return fail(shown(s.shown_path) + " changed while it was being replaced");
  }
  signals_held held;
  if (auto copied = copy_contents(s.temp.get(), out.get(), s.written, s.shown_path); !copied) return copied;
  if (::ftruncate(out.get(), static_cast<off_t>(s.written)) != 0) return fail(describe_errno("write", s.shown_path, errno));
  if ((opened.st_mode & 07000) != 0 && ::fchmod(out.get(), opened.st_mode & 0777) != 0) {
    return fail(describe_errno("keep the permissions of", s.shown_path, errno));
  }
  if (::fsync(out.get()) != 0) return fail(describe_errno("write", s.shown_path, errno));
  return {};
}

}  // namespace

atomic_file::atomic_file(std::unique_ptr<state> s) : state_(std::move(s)) {}
atomic_file::atomic_file(atomic_file&& other) noexcept = default;
atomic_file& atomic_file::operator=(atomic_file&& other) noexcept = default;
atomic_file::~atomic_file() = default;

result<atomic_file> atomic_file::create(const fs::path& target) {
  if (target.empty()) return fail("the output path is empty");
  install_signal_cleanup();
  auto resolved = resolve_links(target);
  if (!resolved) return fail(resolved.error());
  auto s = std::make_unique<state>();
  s->shown_path = target;
  s->user_file = true;
  s->base = resolved->filename().string();
  if (s->base.empty()) return fail(shown(target) + " is a directory");
  const fs::path dir = resolved->has_parent_path() ? resolved->parent_path() : fs::path(".");
  s->own_dir = fd_guard(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (s->own_dir.get() < 0) return fail(describe_errno("create", target, errno));
  s->dir = s->own_dir.get();

  struct stat old {};
  const bool exists = ::fstatat(s->dir, s->base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return fail(describe_errno("create", target, errno));
  if (exists && S_ISDIR(old.st_mode)) return fail(shown(target) + " is a directory");
  if (exists && !S_ISREG(old.st_mode)) return fail(not_regular(target));
  QV_TRY(open_temporary(*s, exists ? static_cast<mode_t>(0600) : mode_for_new_files()));
  if (exists) {
    QV_TRY(keep_metadata(*s, old));
  }
  return atomic_file(std::move(s));
}

result<atomic_file> atomic_file::create_entry(const output_directory& dir, std::string_view name) {
  install_signal_cleanup();
  auto s = std::make_unique<state>();
  s->shown_path = dir.path() / std::string(name);
  s->dir = static_cast<int>(dir.handle());
  s->base = std::string(name);
  QV_TRY(open_temporary(*s, mode_for_new_files()));
  return atomic_file(std::move(s));
}

result<void> atomic_file::write(std::span<const std::uint8_t> data) {
  if (auto written = write_all(state_->temp.get(), data, state_->shown_path); !written) return written;
  state_->written += data.size();
  return {};
}

result<void> atomic_file::commit() {
  state& s = *state_;
  struct stat target {};
  const bool exists = ::fstatat(s.dir, s.base.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
  if (s.user_file && exists && !S_ISREG(target.st_mode)) return fail(not_regular(s.shown_path));
  // A file the user named is only replaced by complete, durable content: after a crash the old
  // content or the new one is there, never an empty file. (Files named from inside an image are
  // outputs that the same command makes again; they are not synced, as cp does not.)
  const bool durable = s.user_file && exists;
  if (durable && ::fsync(s.temp.get()) != 0) return fail(describe_errno("write", s.shown_path, errno));
  if (s.user_file && exists && target.st_nlink > 1) {
    auto updated = update_in_place(s, target);
    s.discard();
    return updated;
  }
  if (auto renamed = rename_over(s); !renamed) return renamed;
  if (durable) ::fsync(s.dir);  // the new name made durable; a directory that cannot sync is no failure
  s.discard();
  return {};
}

void use_named_temporaries(bool named) { g_named_temporaries.store(named); }

}  // namespace qv
