#include "file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

// Closes a descriptor when it goes out of scope.
class fd_guard {
 public:
  explicit fd_guard(int fd) : fd_(fd) {}
  ~fd_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

result<int> open_for_reading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(describe_errno("open", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(describe_errno("read", path, error != 0 ? error : EINVAL));
  }
  return fd;
}

// Reads until `count` bytes arrived or the file ended; returns how many bytes were read.
result<std::size_t> read_up_to(int fd, std::uint8_t* data, std::size_t count,
                               const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(describe_errno("read", path, errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

mode_t mode_for_new_files() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string describe_errno(const char* what, const std::filesystem::path& path, int error) {
  return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(error);
}

result<byte_vector> read_file(const std::filesystem::path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return fail(fd.error());
  fd_guard guard(*fd);
  struct stat st {};
  const std::size_t expected = ::fstat(guard.get(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // One byte more than the size tells whether the file grew while it was read; then keep reading.
  byte_vector data(expected + 1);
  std::size_t filled = 0;
  for (;;) {
    auto got = read_up_to(guard.get(), data.data() + filled, data.size() - filled, path);
    if (!got) return fail(got.error());
    filled += *got;
    if (filled < data.size()) break;
    data.resize(data.size() * 2);
  }
  data.resize(filled);
  return data;
}

result<mapped_file> mapped_file::open(const std::filesystem::path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return fail(fd.error());
  fd_guard guard(*fd);
  struct stat st {};
  if (::fstat(guard.get(), &st) != 0) return fail(describe_errno("read", path, errno));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return mapped_file(nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, guard.get(), 0);
  if (data == MAP_FAILED) return fail(describe_errno("read", path, errno));
  return mapped_file(static_cast<const std::uint8_t*>(data), size);
}

mapped_file::mapped_file(mapped_file&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

mapped_file::~mapped_file() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

result<input_file> input_file::open(const std::filesystem::path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return fail(fd.error());
  return input_file(path, *fd);
}

input_file::input_file(input_file&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

input_file::~input_file() {
  if (fd_ >= 0) ::close(fd_);
}

result<std::size_t> input_file::read(std::span<std::uint8_t> buffer) {
  return read_up_to(fd_, buffer.data(), buffer.size(), path_);
}

result<byte_vector> read_file_prefix(const std::filesystem::path& path, std::size_t count) {
  auto file = input_file::open(path);
  if (!file) return fail(file.error());
  byte_vector data(count);
  auto got = file->read(data);
  if (!got) return fail(got.error());
  data.resize(*got);
  return data;
}

atomic_file::atomic_file(std::filesystem::path target, std::filesystem::path temp, int fd)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}

atomic_file::atomic_file(atomic_file&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.temp_.clear();
}

atomic_file::~atomic_file() { discard(); }

void atomic_file::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

result<atomic_file> atomic_file::create(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // A hidden name beside the target; appended piece by piece (GCC 12 misreads "." + string at -O3).
  std::string temp_name(".");
  temp_name += target.filename().string();
  temp_name += ".XXXXXX";
  std::string pattern = (dir / temp_name).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(describe_errno("create a file in", dir, errno));
  atomic_file file(target, pattern, fd);
  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_for_new_files();
  if (::fchmod(fd, mode) != 0) return fail(describe_errno("set the permissions of", pattern, errno));
  return file;
}

result<void> atomic_file::write(std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(describe_errno("write", target_, errno));
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

result<void> atomic_file::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(describe_errno("write", target_, errno));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(describe_errno("replace", target_, errno));
  temp_.clear();
  return {};
}

result<void> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
  auto file = atomic_file::create(target);
  if (!file) return fail(file.error());
  if (auto written = file->write(data); !written) return written;
  return file->commit();
}

}  // namespace qv
