// The file system primitives on POSIX systems (Linux): every system call of common/ is in this
// file, apart from the paths-as-text helpers of path_text_posix.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <vector>

#include "file_system.h"
#include "page_aligned.h"

namespace qv::sys {
namespace {

constexpr int LINK_HOPS = 40;  // as the kernel allows before ELOOP
constexpr std::size_t COPY_PIECE = std::size_t{1} << 20;

int fd_of(const handle& h) { return static_cast<int>(h.get()); }
int dir_fd(const place& where) { return fd_of(*where.dir); }
std::unexpected<error> last_error() { return std::unexpected(error{static_cast<std::uint32_t>(errno)}); }
std::unexpected<error> error_of(int value) { return std::unexpected(error{static_cast<std::uint32_t>(value)}); }

// ----- Fatal signals: no named temporary file survives one -----

// Every signal whose default action ends the process and that a handler can catch.
std::vector<int> fatal_signals() {
  std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                           SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,  SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// A temporary file that has a name, for the signal handler to remove: its directory and name.
// The slots form a list that only ever grows, one slot for each temporary a command holds at
// once, however many that is; a slot is never freed, so the handler may walk the list at any time.
struct pending_slot {
  static constexpr int FREE = -1;
  static constexpr int CLAIMED = -2;  // taken, its name still being written
  std::atomic<int> dir_fd{FREE};
  char name[32] = {};
  pending_slot* next = nullptr;
};
constexpr int MAX_SIGNAL = 65;
std::atomic<pending_slot*> g_pending{nullptr};
struct sigaction g_previous[MAX_SIGNAL];

void remove_pending_and_die(int sig) {
  const int saved = errno;
  for (const pending_slot* slot = g_pending.load(); slot != nullptr; slot = slot->next) {
    const int dir = slot->dir_fd.load();
    if (dir >= 0) ::unlinkat(dir, slot->name, 0);
  }
  // The signal's default action runs once this handler returns, as the signal is blocked here
  // and stays pending: the process ends by this signal.
  ::sigaction(sig, &g_previous[sig], nullptr);
  ::raise(sig);
  errno = saved;
}

// Takes over the fatal signals that still have their default action: a signal the caller ignores
// stays ignored (nohup), and one with a handler of its own keeps it.
void install_signal_cleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int sig : fatal_signals()) {
      if (sig >= MAX_SIGNAL) continue;
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      g_previous[sig] = current;
      struct sigaction handler {};
      handler.sa_handler = remove_pending_and_die;
      sigfillset(&handler.sa_mask);
      ::sigaction(sig, &handler, nullptr);
    }
  });
}

// Holds the asynchronous fatal signals back while a step must not be cut in half.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigfillset(&set);
    for (const int sync_sig : {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV}) sigdelset(&set, sync_sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~signals_held() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_;
};

// A free slot of the list, or a new one put at its head.
pending_slot* claim_slot() {
  for (pending_slot* slot = g_pending.load(); slot != nullptr; slot = slot->next) {
    int expected = pending_slot::FREE;
    if (slot->dir_fd.compare_exchange_strong(expected, pending_slot::CLAIMED)) return slot;
  }
  auto* slot = new pending_slot;  // never freed: the handler may be reading it
  slot->dir_fd.store(pending_slot::CLAIMED);
  slot->next = g_pending.load();
  while (!g_pending.compare_exchange_weak(slot->next, slot)) {
  }
  return slot;
}

// Registers a named temporary file for the signal handler to remove.
pending_slot* register_pending(int dir, const std::string& name) {
  pending_slot* slot = claim_slot();
  std::snprintf(slot->name, sizeof slot->name, "%s", name.c_str());
  slot->dir_fd.store(dir);
  return slot;
}

void unregister_pending(pending_slot* slot) {
  if (slot != nullptr) slot->dir_fd.store(pending_slot::FREE);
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

entry entry_of(const struct stat& st) {
  entry facts;
  if (S_ISREG(st.st_mode)) {
    facts.kind = path_kind::regular;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = path_kind::directory;
  } else if (S_ISLNK(st.st_mode)) {
    facts.kind = path_kind::link;
  } else {
    facts.kind = path_kind::other;
  }
  facts.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
  facts.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  facts.owner = st.st_uid;
  facts.group = st.st_gid;
  return facts;
}

outcome<entry> entry_or_nothing(int result, const struct stat& st) {
  if (result == 0) return entry_of(st);
  if (errno == ENOENT || errno == ENOTDIR) return entry{};
  return last_error();
}

outcome<void> clear_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return last_error();
  return {};
}

// ----- Following the links of a path the user named -----

std::deque<std::string> components_of(const std::string& text) {
  std::deque<std::string> parts;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('/', begin), text.size());
    if (end > begin) parts.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

bool names_a_directory(const std::string& text) {
  if (text.empty() || text.back() == '/') return true;
  const auto parts = components_of(text);
  return parts.empty() || parts.back() == "." || parts.back() == "..";
}

// Whether an entry of a sticky directory that everyone may write (a shared /tmp) belongs neither
// to the runner nor to the directory's owner: anyone could have planted it. The kernel follows no
// such link (fs.protected_symlinks) and opens no such file to create it (fs.protected_regular).
bool from_a_stranger_in_shared_directory(int dir, uid_t owner) {
  struct stat holder {};
  if (::fstat(dir, &holder) != 0) return true;
  const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return shared && owner != ::geteuid() && owner != holder.st_uid;
}

bool may_follow(int dir, const struct stat& link) { return !from_a_stranger_in_shared_directory(dir, link.st_uid); }

// Whether the walk, which followed links by their text, ended where the system itself reaches
// through the path. They differ for a link that stands for an open file rather than a name
// (/proc/self/fd/N of a deleted file, whose text is "/dir/name (deleted)").
bool walk_agrees(const fs::path& path, int dir, const std::string& name) {
  struct stat reached {};
  if (::stat(path.c_str(), &reached) != 0) return true;  // nothing there, or not to be reached: as walked
  struct stat walked {};
  const int found = name.empty() ? ::fstat(dir, &walked) : ::fstatat(dir, name.c_str(), &walked, AT_SYMLINK_NOFOLLOW);
  return found == 0 && walked.st_dev == reached.st_dev && walked.st_ino == reached.st_ino;
}

outcome<std::string> link_target(int dir, const std::string& name) {
  std::vector<char> target(PATH_MAX);
  const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size() - 1);
  if (n < 0) return last_error();
  if (n == 0) return error_of(ENOENT);
  return std::string(target.data(), static_cast<std::size_t>(n));
}

outcome<handle> open_path_directory(int at, const char* name) {
  const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return last_error();
  return handle(fd);
}

std::unexpected<locate_failure> cannot_enter(int code, const fs::path& at) {
  return std::unexpected(locate_failure{locate_failure::kind::unreachable, error_of(code).error(), at});
}

// The place the walk ended at, once it agrees with the system where a link was followed.
std::expected<place, locate_failure> found_place(const fs::path& path, handle dir, const fs::path& walked,
                                                 const std::string& name, bool followed_links) {
  if (followed_links && !walk_agrees(path, fd_of(dir), name)) {
    return std::unexpected(locate_failure{locate_failure::kind::misleading_link, {}, path});
  }
  return place{std::make_shared<const handle>(std::move(dir)), walked, name};
}

}  // namespace

// ----- Holding interruptions back -----

struct interruptions_held::saved {
  signals_held signals;
};

interruptions_held::interruptions_held() : saved_(std::make_unique<saved>()) {}
interruptions_held::~interruptions_held() = default;

// ----- Errors -----

std::string reason_of(error e) { return std::strerror(static_cast<int>(e.code)); }
bool is_busy(error e) { return e.code == EAGAIN || e.code == EWOULDBLOCK || e.code == EACCES; }
bool locks_unsupported(error e) {
  return e.code == ENOLCK || e.code == EOPNOTSUPP || e.code == ENOSYS || e.code == EINVAL;
}
error from_errno(int value) { return error{static_cast<std::uint32_t>(value)}; }

// ----- Handles -----

handle& handle::operator=(handle&& other) noexcept {
  if (this != &other) {
    if (valid()) ::close(static_cast<int>(value_));
    value_ = other.release();
  }
  return *this;
}

handle::~handle() {
  if (valid()) ::close(static_cast<int>(value_));
}

// ----- Finding and looking -----

// Walks the path a name at a time from the working directory (or the root), each directory held
// open, so that the place found is the one every check looked at, and follows each link itself.
std::expected<place, locate_failure> locate(const fs::path& path) {
  const std::string text = path.string();
  const bool directory_only = names_a_directory(text);
  std::deque<std::string> rest = components_of(text);
  const bool absolute = !text.empty() && text.front() == '/';
  auto dir = open_path_directory(AT_FDCWD, absolute ? "/" : ".");
  if (!dir) return cannot_enter(static_cast<int>(dir.error().code), absolute ? "/" : ".");
  fs::path walked = absolute ? fs::path("/") : fs::path();
  int hops = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    if (name != "." && name != "..") {
      struct stat st {};
      if (::fstatat(fd_of(*dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if ((errno == ENOENT || errno == ENAMETOOLONG) && last && !directory_only) {
          return found_place(path, std::move(*dir), walked, name, hops > 0);
        }
        return cannot_enter(errno, walked / name);
      }
      if (S_ISLNK(st.st_mode)) {
        if (!may_follow(fd_of(*dir), st)) {
          return std::unexpected(locate_failure{locate_failure::kind::link_refused, {}, walked / name});
        }
        const auto target = link_target(fd_of(*dir), name);
        if (!target) return cannot_enter(static_cast<int>(target.error().code), walked / name);
        if (++hops > LINK_HOPS) {
          return std::unexpected(locate_failure{locate_failure::kind::loop, from_errno(ELOOP), walked / name});
        }
        auto parts = components_of(*target);
        rest.insert(rest.begin(), parts.begin(), parts.end());
        if (target->front() == '/') {
          dir = open_path_directory(AT_FDCWD, "/");
          if (!dir) return cannot_enter(static_cast<int>(dir.error().code), "/");
          walked = "/";
        }
        continue;
      }
      if (last && !directory_only) return found_place(path, std::move(*dir), walked, name, hops > 0);
      if (!S_ISDIR(st.st_mode)) return cannot_enter(ENOTDIR, walked / name);
    }
    dir = open_path_directory(fd_of(*dir), name.c_str());
    walked /= name;
    if (!dir) return cannot_enter(static_cast<int>(dir.error().code), walked);
  }
  return found_place(path, std::move(*dir), walked, {}, hops > 0);
}

bool planted_in_shared_directory(const place& where, const entry& file) {
  return file.kind != path_kind::nothing && from_a_stranger_in_shared_directory(dir_fd(where), file.owner);
}

bool keeps_name(const fs::path&) { return true; }

outcome<entry> look_at(const place& where) {
  struct stat st {};
  if (where.name.empty()) return entry_or_nothing(::fstat(dir_fd(where), &st), st);
  return entry_or_nothing(::fstatat(dir_fd(where), where.name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st);
}

outcome<entry> look_at(const fs::path& path, bool follow_links) {
  struct stat st {};
  return entry_or_nothing(follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), st);
}

outcome<entry> look_at(const handle& file) {
  struct stat st {};
  if (::fstat(fd_of(file), &st) != 0) return last_error();
  return entry_of(st);
}

// ----- Opening -----

outcome<handle> open_for_reading(const fs::path& path) {
  handle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return last_error();
  if (auto blocking = clear_non_blocking(fd_of(file)); !blocking) return std::unexpected(blocking.error());
  return file;
}

outcome<handle> open_directory(const place& where) {
  const char* name = where.name.empty() ? "." : where.name.c_str();
  const int fd = ::openat(dir_fd(where), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return last_error();
  return handle(fd);
}

outcome<handle> open_at(const place& where, bool writable) {
  const int access = writable ? O_RDWR : O_RDONLY;
  handle file(::openat(dir_fd(where), where.name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return last_error();
  if (auto blocking = clear_non_blocking(fd_of(file)); !blocking) return std::unexpected(blocking.error());
  return file;
}

outcome<void> check_writable(const place& where) {
  if (::faccessat(dir_fd(where), where.name.c_str(), W_OK, AT_EACCESS) != 0) return last_error();
  return {};
}

std::size_t name_limit(const place& where) {
  const long limit = ::fpathconf(dir_fd(where), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::size_t name_length(const fs::path& name) { return name.native().size(); }

// An open file description lock: unlike flock, network file systems (NFS, SMB) keep it too,
// which is why the file is opened writable for it.
outcome<void> lock(const handle& file, edit_lock how) {
  struct flock whole {};
  whole.l_type = how == edit_lock::shared ? F_RDLCK : F_WRLCK;
  whole.l_whence = SEEK_SET;
  const int command = how == edit_lock::fail_if_busy ? F_OFD_SETLK : F_OFD_SETLKW;
  while (::fcntl(fd_of(file), command, &whole) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

// ----- Reading and writing -----

outcome<std::size_t> read_at(const handle& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::pread(fd_of(file), buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

outcome<void> write_all(const handle& file, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_of(file), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

outcome<void> sync(const handle& file) {
  if (::fsync(fd_of(file)) != 0) return last_error();
  return {};
}

void sync_directory(const place& where) {
  const handle dir(::openat(dir_fd(where), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(fd_of(dir));
}

// ----- Updating a file in place -----

namespace {

// Whether the first `size` bytes of a file may hold holes: fewer blocks than bytes, or a hole the
// file system reports. (A file system that reports none still counts its blocks.)
bool may_have_holes(int fd, const struct stat& st, std::uint64_t size) {
  if (size == 0) return false;
  if (static_cast<std::uint64_t>(st.st_blocks) * 512 < size) return true;
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  return hole >= 0 && static_cast<std::uint64_t>(hole) < size;
}

// Writes the first `size` bytes of a file back as they are, which gives its holes their blocks;
// a failure leaves the content as it was.
outcome<void> fill_holes(int fd, std::uint64_t size) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, COPY_PIECE)));
  for (std::uint64_t at = 0; at < size;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    const ssize_t got = ::pread(fd, buffer.data(), piece, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? last_error() : error_of(EIO);
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::pwrite(fd, buffer.data() + done, static_cast<std::size_t>(got - done),
                                 static_cast<off_t>(at) + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? last_error() : error_of(ENOSPC);
      done += n;
    }
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

// Grows a file to `size` with zeros; when they do not fit, it is cut back to `old_size`.
outcome<void> grow_with_zeros(int fd, std::uint64_t old_size, std::uint64_t size) {
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(size - old_size, COPY_PIECE)));
  for (std::uint64_t at = old_size; at < size;) {
    const auto piece = std::min<std::uint64_t>(zeros.size(), size - at);
    const ssize_t n = ::pwrite(fd, zeros.data(), static_cast<std::size_t>(piece), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int reason = n < 0 ? errno : ENOSPC;
      if (::ftruncate(fd, static_cast<off_t>(old_size)) != 0) return last_error();
      return error_of(reason);
    }
    at += static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace

outcome<void> reserve(const handle& file, std::uint64_t size) {
  if (size == 0) return {};
  int result;
  while ((result = ::fallocate(fd_of(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size))) != 0 && errno == EINTR) {
  }
  if (result == 0) return {};
  if (errno != EOPNOTSUPP && errno != ENOSYS) return last_error();
  // No preallocation here (FUSE, NFSv3, SMB): every block the copy will write is written now. The
  // growth first, as it is the part cut off again when it does not fit; then the holes of the
  // part that stays, which read as zeros and are written as such.
  struct stat st {};
  if (::fstat(fd_of(file), &st) != 0) return last_error();
  const auto old_size = static_cast<std::uint64_t>(st.st_size);
  if (old_size < size) QV_TRY(grow_with_zeros(fd_of(file), old_size, size));
  const std::uint64_t kept = std::min(old_size, size);
  if (may_have_holes(fd_of(file), st, kept)) {
    if (auto filled = fill_holes(fd_of(file), kept); !filled) {
      if (old_size < size && ::ftruncate(fd_of(file), static_cast<off_t>(old_size)) != 0) return last_error();
      return filled;
    }
  }
  return {};
}

outcome<void> copy_over(const handle& from, const handle& to, std::uint64_t size) {
  loff_t in = 0;
  loff_t out = 0;
  while (static_cast<std::uint64_t>(in) < size) {
    const ssize_t n = ::copy_file_range(fd_of(from), &in, fd_of(to), &out,
                                        static_cast<std::size_t>(size - static_cast<std::uint64_t>(in)), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return last_error();
    break;  // no kernel copy here (or an early end): the rest goes through a buffer
  }
  page_aligned_bytes buffer;
  while (static_cast<std::uint64_t>(in) < size) {
    buffer.resize(COPY_PIECE);
    const ssize_t n = ::pread(fd_of(from), buffer.data(), buffer.size(), in);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? last_error() : error_of(EIO);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(fd_of(to), buffer.data() + done, static_cast<std::size_t>(n - done), out);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return last_error();
      done += w;
      out += w;
    }
    in += n;
  }
  if (::ftruncate(fd_of(to), static_cast<off_t>(size)) != 0) return last_error();
  return {};
}

outcome<void> drop_special_bits(const handle& file, const entry& facts) {
  if ((facts.mode & 07000) != 0 && ::fchmod(fd_of(file), facts.mode & 0777) != 0) return last_error();
  return {};
}

// ----- Temporary files -----

struct temporary {
  std::shared_ptr<const handle> dir;
  handle file;
  std::string name;  // set while the file has a name
  pending_slot* slot = nullptr;
};

void temporary_deleter::operator()(temporary* t) const noexcept {
  t->file = handle();
  if (!t->name.empty()) ::unlinkat(fd_of(*t->dir), t->name.c_str(), 0);
  unregister_pending(t->slot);
  delete t;
}

const handle& file_of(const temporary& t) { return t.file; }

namespace {

// Where the temporary file is unnamed until complete (O_TMPFILE, named through /proc); elsewhere
// it is named at once and the signal handler knows the name.
std::atomic<bool> g_named_temporaries{false};

bool unnamed_temporaries() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available && !g_named_temporaries.load();
}

outcome<void> open_unnamed(temporary& t, mode_t mode) {
  const int fd = ::openat(fd_of(*t.dir), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return last_error();
  t.file = handle(fd);
  return {};
}

outcome<void> open_named(temporary& t, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = random_temp_name();
    const signals_held held;  // the name is known to the handler before the file exists
    pending_slot* const slot = register_pending(fd_of(*t.dir), name);
    const int fd = ::openat(fd_of(*t.dir), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      t.file = handle(fd);
      t.name = name;
      t.slot = slot;
      if (::fchmod(fd, mode) != 0) return last_error();
      return {};
    }
    const int reason = errno;
    unregister_pending(slot);
    if (reason != EEXIST) return error_of(reason);
  }
  return error_of(EEXIST);
}

// Extended attributes of the old file that a replacement never carries: file capabilities grant
// privileges as setuid does, and the kernel drops them on any write too.
bool never_carried(std::string_view name) { return name == "security.capability"; }

// The runner may not set this attribute (or the file system does not take its kind).
bool not_for_the_runner(int reason) {
  return reason == EPERM || reason == EACCES || reason == ENOTSUP || reason == EOPNOTSUPP;
}

outcome<std::vector<char>> attribute_names(int fd) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? outcome<std::vector<char>>{} : last_error();
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return last_error();  // ERANGE: an attribute came in between; again
  }
}

outcome<std::vector<char>> attribute_value(int fd, const char* name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return last_error();
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return last_error();
  }
}

// Copies the old file's extended attributes (its ACLs among them) to the new one; an access ACL
// that the directory's default ACL gave the new file, and the old one lacks, is taken away.
outcome<void> keep_attributes(int from, int to) {
  const auto names = attribute_names(from);
  if (!names) return std::unexpected(names.error());
  bool had_access_acl = false;
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    at += std::strlen(name) + 1;
    if (never_carried(name)) continue;
    had_access_acl = had_access_acl || std::string_view(name) == "system.posix_acl_access";
    const auto value = attribute_value(from, name);
    if (!value) {
      if (value.error().code == ENODATA) continue;  // removed in between
      return std::unexpected(value.error());
    }
    if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0 && !not_for_the_runner(errno)) return last_error();
  }
  if (!had_access_acl && ::fremovexattr(to, "system.posix_acl_access") != 0 && errno != ENODATA &&
      !not_for_the_runner(errno)) {
    return last_error();
  }
  return {};
}

}  // namespace

std::uint32_t mode_for_new_files() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<std::uint32_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<std::uint32_t>(0666 & ~mask);
}

outcome<temporary_ptr> create_temporary(const place& where, std::uint32_t mode) {
  install_signal_cleanup();
  temporary_ptr t(new temporary{where.dir, handle(), {}, nullptr});
  if (unnamed_temporaries()) {
    const auto opened = open_unnamed(*t, static_cast<mode_t>(mode));
    if (opened) return t;
    const auto reason = opened.error().code;
    if (reason != EOPNOTSUPP && reason != EISDIR && reason != ENOENT) return std::unexpected(opened.error());
  }
  if (auto opened = open_named(*t, static_cast<mode_t>(mode)); !opened) return std::unexpected(opened.error());
  return t;
}

// Owner and group first (a change of owner clears permission bits), the attributes next, and the
// permission bits last, so that an ACL's mask follows the bits kept and never widens them.
outcome<void> keep_metadata(temporary& t, const place& old_place, const entry& old) {
  const int fd = fd_of(t.file);
  mode_t mode = old.mode & 0777;
  if (::fchown(fd, old.owner, old.group) != 0) {
    if (errno != EPERM) return last_error();
    if (::fchown(fd, static_cast<uid_t>(-1), old.group) != 0) {
      if (errno != EPERM) return last_error();
      mode &= static_cast<mode_t>(~0070);
    }
  }
  const auto original = open_at(old_place, false);
  if (!original) return std::unexpected(original.error());
  if (auto kept = keep_attributes(fd_of(*original), fd); !kept) return kept;
  if (::fchmod(fd, mode) != 0) return last_error();
  return {};
}

outcome<void> put_in_place(temporary& t, const place& where, bool /*replacing: a rename replaces either way*/) {
  const signals_held held;
  const int dir = fd_of(*t.dir);
  if (t.name.empty()) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_of(t.file));
    for (int attempt = 0;; ++attempt) {
      const std::string name = random_temp_name();
      if (::linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        t.name = name;
        t.slot = register_pending(dir, name);
        break;
      }
      if (errno != EEXIST || attempt == 100) return last_error();
    }
  }
  if (::renameat(dir, t.name.c_str(), dir, where.name.c_str()) != 0) return last_error();
  t.name.clear();
  unregister_pending(t.slot);
  t.slot = nullptr;
  return {};
}

void use_named_temporaries(bool named) { g_named_temporaries.store(named); }

}  // namespace qv::sys
