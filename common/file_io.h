#pragma once
// Whole-file reads and writes that replace a user's file atomically: the new content goes to a
// temporary file in the target's directory and is renamed over the target only when it is
// complete, so a failure never leaves a half-written file behind.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace qv {

using byte_vector = std::vector<std::uint8_t>;

// Reads a regular file whole.
result<byte_vector> read_file(const std::filesystem::path& path);

// Reads at most `count` byte_vector from the start of a file; fewer when the file is shorter.
result<byte_vector> read_file_prefix(const std::filesystem::path& path, std::size_t count);

// A regular file mapped into memory read-only: its bytes without a copy. Another program
// truncating the file while it is mapped would make reading the lost part fail with SIGBUS;
// that is the usual trade of mapped input.
class mapped_file {
 public:
  static result<mapped_file> open(const std::filesystem::path& path);

  mapped_file(mapped_file&& other) noexcept;
  mapped_file& operator=(mapped_file&&) = delete;
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;
  ~mapped_file();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  mapped_file(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A file read piece by piece, for data too large to hold whole.
class input_file {
 public:
  static result<input_file> open(const std::filesystem::path& path);

  input_file(input_file&& other) noexcept;
  input_file& operator=(input_file&&) = delete;
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  ~input_file();

  // Fills `buffer` from the file; returns fewer bytes only at the end of the file.
  result<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  input_file(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

// A temporary file beside `target` that becomes `target` on commit(). Dropping it without a
// commit removes the temporary file and leaves `target` as it was. An existing target keeps its
// permission bits; a new one gets the usual mode for new files (0666 less the umask).
class atomic_file {
 public:
  static result<atomic_file> create(const std::filesystem::path& target);

  atomic_file(atomic_file&& other) noexcept;
  atomic_file& operator=(atomic_file&&) = delete;
  atomic_file(const atomic_file&) = delete;
  atomic_file& operator=(const atomic_file&) = delete;
  ~atomic_file();

  result<void> write(std::span<const std::uint8_t> data);
  result<void> commit();

 private:
  atomic_file(std::filesystem::path target, std::filesystem::path temp, int fd);
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

result<void> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> data);

// Describes errno for a message: "cannot <what> <path>: <reason>".
std::string describe_errno(const char* what, const std::filesystem::path& path, int error);

}  // namespace qv
