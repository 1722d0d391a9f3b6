#pragma once
// The one way both programs read and replace files.
//
// Reading: only regular files are read, opened without ever blocking (a FIFO or a device is
// refused at once), a piece at a time at explicit offsets, so memory stays bounded whatever the
// size of the file, and a file that shrinks underneath ends with a message, never with a signal.
//
// Replacing a file the user named: the new content goes to a temporary file in the target's
// directory (unnamed where the file system allows it) and takes the target's place only when it
// is complete and synced. A symlink is followed, as the kernel follows one where it protects
// shared directories: a link in a sticky directory writable by all is followed only when it
// belongs to the runner or to the directory's owner, at every step of the way; the file it leads
// to is replaced and the link stays; a link whose text does not lead to the file it stands for
// (/proc/self/fd/N of a deleted file) is refused. An existing file in such a directory that
// belongs neither to the runner nor to the directory's owner is not replaced, as the kernel's
// fs.protected_regular keeps it. Owner and group are kept where the runner may keep them;
// permission bits, extended attributes and ACLs are kept, setuid, setgid and sticky bits never.
// A file with several hard links is updated in place once the complete new content has been
// written and the space for it reserved in the file itself (holes included), so that every link
// sees it and a full disk leaves it as it was; nothing from outside ends the process during the
// copy. A target that exists and is not a regular file is refused before
// any work, and so is an existing one the runner may not write. An existing target is replaced
// under its edit lock. No temporary file is left behind by a signal that ends the process and can
// be caught, however many a command holds.
//
// Files named by untrusted data (names stored in an image) are created inside a directory opened
// once, reached under the rule for links above: whatever stood at the name is replaced, never
// followed or written through, and the new file gets the usual mode for new files (0666 less the
// umask) and the runner as owner.
//
// Failures are messages that name the file and the system's reason; paths in them are escaped.
// The policy is written once (file_io.cpp) over the platform's primitives (file_system.h, one
// source per platform), which hold every system call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "message_text.h"
#include "result.h"

namespace qv {

using byte_vector = std::vector<std::uint8_t>;

// ----- What a path holds, looked at once before a command works (symlinks followed) -----

enum class path_kind {
  nothing,      // no entry at all (and a link that leads nowhere)
  regular,      // a regular file
  directory,    // a directory
  other,        // a FIFO, a device, a socket
  unreachable,  // the system refuses to say (no search permission, a loop of links, ...)
  link,         // a symlink, when links are not followed
};

enum class links { followed, not_followed };

struct path_probe {
  path_kind kind;
  std::string reason;  // the system's reason, for `unreachable`
  // For `unreachable` because of a symlink that is not followed in a shared directory (when the
  // system protects such links itself): the message a replacement would end with.
  std::string refusal{};
};

path_probe probe_path(const std::filesystem::path& path, links how = links::followed);

// Whether two paths lead to one file: the same spelling, or the same file on the same device
// (hard links and symlinks included).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The directory relative paths are resolved against, for messages; empty when the system cannot
// tell (the directory was removed).
std::filesystem::path working_directory();

namespace sys {
struct place;
}

// ----- Reading -----

// Whether a file read for a read-modify-write is locked against other edits while it is held. A
// file opened with an edit's lock must also be one the runner may write ("cannot write to X: ...").
enum class edit_lock {
  none,
  wait,          // wait until an edit by another program has ended
  fail_if_busy,  // fail at once with "X is being changed by another program"
  // The read side, for a file that is only read: waits until an edit by another program has ended
  // and keeps edits waiting while the file is held, readers sharing it. Where the file system keeps
  // no locks the file is read without one, as no edit can take one there either.
  shared,
};

// A regular file open for reading. Pieces are read at explicit offsets, so the file is never
// mapped. With an edit lock, the lock is held until the object is dropped, and it is always the
// lock of the file that is at the path now (a file replaced while waiting is opened again); the
// file is then found as a replacement finds it (see the top of this file) and can be replaced
// where it was found (atomic_file::replace).
class input_file {
 public:
  static result<input_file> open(const std::filesystem::path& path, edit_lock lock = edit_lock::none);

  input_file(input_file&& other) noexcept;
  input_file& operator=(input_file&& other) noexcept;
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  ~input_file();

  const std::filesystem::path& path() const { return path_; }
  // The size when the file was opened; every read is checked against it.
  std::uint64_t size() const { return size_; }

  // Fills `buffer` from `offset`. Fails with "X changed while it was read" when the file ends
  // before the buffer is full although its size said otherwise.
  result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
  // Reads the next bytes in order from where the last sequential read stopped; fewer than asked
  // for only at the end of the file.
  result<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  friend class atomic_file;
  input_file(std::filesystem::path path, std::intptr_t handle, std::uint64_t size,
             std::shared_ptr<const sys::place> place = {})
      : path_(std::move(path)), handle_(handle), size_(size), place_(std::move(place)) {}
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::shared_ptr<const sys::place> place_;  // where an edit's file was found
};

// Texts read whole are limited in size, so that a wrong or hostile file cannot take all memory.
inline constexpr std::uint64_t TEXT_FILE_LIMIT = std::uint64_t{64} << 20;

// Reads a regular file whole; a file larger than `limit` is refused by its size before reading:
// "X is larger than N bytes".
result<byte_vector> read_file(const std::filesystem::path& path, std::uint64_t limit = TEXT_FILE_LIMIT);

// Reads an open file whole, refused by its size as above.
result<byte_vector> read_file(const input_file& file, std::uint64_t limit = TEXT_FILE_LIMIT);

// ----- Checks of a path the user named for output, made before any work -----

// Fails when the path is empty, names a directory or anything else that is not a regular file
// (after following symlinks as a replacement does), names a file the runner may not write, its
// directory does not exist or is not a directory, or its name is too long for the file system.
// A path where nothing exists yet passes.
result<void> check_output_path(const std::filesystem::path& path);

// ----- Replacing -----

// A directory opened once, in which files named by untrusted data are created.
class output_directory {
 public:
  static result<output_directory> open(const std::filesystem::path& path);

  output_directory(output_directory&& other) noexcept;
  output_directory& operator=(output_directory&& other) noexcept;
  output_directory(const output_directory&) = delete;
  output_directory& operator=(const output_directory&) = delete;
  ~output_directory();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend class atomic_file;
  output_directory(std::filesystem::path path, std::shared_ptr<const sys::place> place)
      : path_(std::move(path)), place_(std::move(place)) {}
  std::filesystem::path path_;
  std::shared_ptr<const sys::place> place_;
};

// The new content of a file, written in order, that takes the target's place on commit().
// Dropping it without a commit leaves the target as it was and no temporary file behind.
class atomic_file {
 public:
  // Replaces a file the user named (see the top of this file for symlinks, hard links, owner and
  // permission bits), under the edit lock of the file that is there (waiting for it). Fails at
  // once when the target exists and is not a regular file.
  static result<atomic_file> create(const std::filesystem::path& target);
  // Replaces the file an edit opened with its lock, where it was found; the lock stays the
  // input's.
  static result<atomic_file> replace(const input_file& locked);
  // Creates or replaces the entry `name` (a safe file name) directly inside `dir` as a new file.
  static result<atomic_file> create_entry(const output_directory& dir, std::string_view name);

  atomic_file(atomic_file&& other) noexcept;
  atomic_file& operator=(atomic_file&& other) noexcept;
  atomic_file(const atomic_file&) = delete;
  atomic_file& operator=(const atomic_file&) = delete;
  ~atomic_file();

  result<void> write(std::span<const std::uint8_t> data);
  result<void> commit();

  struct state;  // the platform's side

 private:
  explicit atomic_file(std::unique_ptr<state> s);
  std::unique_ptr<state> state_;
};

// Replaces a file the user named with `data`, as atomic_file::create and commit do.
result<void> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> data);
// Replaces the file an edit opened with its lock with `data`, as atomic_file::replace and commit do.
result<void> write_file_atomic(const input_file& locked, std::span<const std::uint8_t> data);

// Temporary files get a name from the start, as on file systems that cannot create unnamed ones
// (tests use this to reach that path on any machine).
void use_named_temporaries(bool named);

// "cannot <what> <path>: <reason>" for a system error code, the path escaped.
std::string describe_errno(const char* what, const std::filesystem::path& path, int error);

}  // namespace qv
