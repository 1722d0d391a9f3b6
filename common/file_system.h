#pragma once
// The platform's file system primitives, which the file contract (file_contract.cpp) puts
// together. Only common/ includes this header; one source per platform implements it
// (file_system_posix.cpp, file_system_windows.cpp). A primitive does one thing and reports the
// system's error code; every decision (what to refuse, when to sync, when to lock, when to update
// in place, which message a user reads) is the contract's, so both platforms follow one policy.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "file_io.h"

namespace qv::sys {

namespace fs = std::filesystem;

// A system error code: errno on POSIX systems, GetLastError() on Windows.
struct error {
  std::uint32_t code = 0;
};

template <typename T>
using outcome = std::expected<T, error>;

// The system's reason for an error, in the words users know from other programs.
std::string reason_of(error e);
// An edit lock is held by another program.
bool is_busy(error e);
// The file system keeps no locks at all.
bool locks_unsupported(error e);
// The error of a C library errno value (EISDIR, ENAMETOOLONG, ...) as this platform's code.
error from_errno(int value);

// An open file or directory, closed when it goes away.
class handle {
 public:
  static constexpr std::intptr_t NONE = -1;
  handle() = default;
  explicit handle(std::intptr_t value) : value_(value) {}
  handle(handle&& other) noexcept : value_(other.release()) {}
  handle& operator=(handle&& other) noexcept;
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  ~handle();

  std::intptr_t get() const { return value_; }
  bool valid() const { return value_ != NONE; }
  std::intptr_t release() {
    const std::intptr_t value = value_;
    value_ = NONE;
    return value;
  }

 private:
  std::intptr_t value_ = NONE;
};

// Which file an entry is, whatever name it was reached by.
struct file_id {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const file_id&) const = default;
};

// What stands at a name.
struct entry {
  path_kind kind = path_kind::nothing;  // path_kind::link only when links are not followed
  file_id id;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::uint32_t mode = 0;  // permission and special bits (POSIX)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// Where a file the user named for output lives: its directory, held open where the platform can
// (so that no directory on the way can be swapped afterwards), and its name in it.
struct place {
  std::shared_ptr<const handle> dir;  // the directory itself; shared by the files created in it
  fs::path dir_path;  // the directory as reached, links followed
  fs::path name;      // the file's name in it; empty when the path names a directory
};

// Why a path could not be followed to its place.
struct locate_failure {
  enum class kind {
    unreachable,   // a directory on the way is missing, not a directory, or closed to the runner
    link_refused,  // a symlink that protected-symlinks rules forbid following
    loop,          // too many symlinks
    misleading_link,  // a link on the way whose text does not lead to the file the link leads
                      // to (the link of an open file that was deleted, /proc/self/fd/N)
  } why;
  error code;
  fs::path at;  // the directory that could not be entered, the refused link, or the path itself
};

// Follows a path the user named to the directory and name of the file it leads to. Every
// symlink on the way, dangling ones and the last one included, is followed only where the
// kernel's rule for sticky world-writable directories (fs.protected_symlinks) allows: the link
// belongs to the runner or to the directory's owner, or its directory is not both sticky and
// writable by all. A link must lead, by its text, to the file the system reaches through it.
std::expected<place, locate_failure> locate(const fs::path& path);

// Whether an existing file at the place stands in a sticky directory writable by all and belongs
// neither to the runner nor to the directory's owner: a file anyone could have planted there,
// which the kernel's fs.protected_regular rule keeps even root from opening to create it.
bool planted_in_shared_directory(const place& where, const entry& file);

// Whether the system keeps a file name as it is given (Windows drops a trailing dot or blank).
bool keeps_name(const fs::path& name);

// What stands at the place's name (a link not followed), at a path (links followed or not),
// and behind an open handle.
outcome<entry> look_at(const place& where);
outcome<entry> look_at(const fs::path& path, bool follow_links);
outcome<entry> look_at(const handle& file);

// Opens whatever the path leads to for reading, never blocking on a FIFO or a device.
outcome<handle> open_for_reading(const fs::path& path);
// Opens the directory that a place found by locate() names, which files are then created in by
// name; it cannot be swapped for another while it is held (POSIX: the names are looked up in the
// open directory; Windows: it is held without sharing deletion).
outcome<handle> open_directory(const place& where);
// Opens the file at the place itself (a link there is refused, never followed) for reading, and
// for writing too when `writable`, never blocking.
outcome<handle> open_at(const place& where, bool writable);
// Whether the runner may write the file at the place.
outcome<void> check_writable(const place& where);
// The longest file name the place's directory takes (in the platform's native units).
std::size_t name_limit(const place& where);
// The length of a name in the platform's native units.
std::size_t name_length(const fs::path& name);

// The edit lock of an open file: exclusive (opened writable), or its shared read side; waits or
// fails at once.
outcome<void> lock(const handle& file, edit_lock how);

// Reads from `offset` until the buffer is full or the file ends; returns what arrived.
outcome<std::size_t> read_at(const handle& file, std::uint64_t offset, std::span<std::uint8_t> buffer);
// Writes all of `data` at the file's current position.
outcome<void> write_all(const handle& file, std::span<const std::uint8_t> data);
outcome<void> sync(const handle& file);
// Makes a rename in the directory durable where the platform needs it; a directory that cannot
// be synced is no failure.
void sync_directory(const place& where);

// Reserves the blocks for `size` bytes of content in the file itself, holes included, without
// changing its content, so that writing up to that size afterwards cannot run out of space.
// Where the file system has no call for it, the file is grown with zeros and its holes are
// written; a failure cuts the file back to its old length, with its content as it was.
outcome<void> reserve(const handle& file, std::uint64_t size);
// Copies the first `size` bytes of `from` over the start of `to`, then cuts `to` there.
outcome<void> copy_over(const handle& from, const handle& to, std::uint64_t size);
// Clears setuid, setgid and sticky bits of an open file that has any.
outcome<void> drop_special_bits(const handle& file, const entry& facts);

// Holds back what would end the process from outside (POSIX: the catchable fatal signals;
// Windows: Ctrl+C, Ctrl+Break and closing the console) while a step must not be cut in half. One
// that comes meanwhile takes effect once the last hold ends.
class interruptions_held {
 public:
  interruptions_held();
  ~interruptions_held();
  interruptions_held(const interruptions_held&) = delete;
  interruptions_held& operator=(const interruptions_held&) = delete;

  struct saved;  // the platform's state to put back

 private:
  std::unique_ptr<saved> saved_;
};

// A temporary file in a target's directory, gone unless it was put in place: unnamed where the
// platform allows, otherwise named and removed on every error, on exit and on the fatal signals.
struct temporary;
struct temporary_deleter {
  void operator()(temporary* t) const noexcept;
};
using temporary_ptr = std::unique_ptr<temporary, temporary_deleter>;

// `mode` is the new file's permission bits (POSIX); a new file gets mode_for_new_files().
outcome<temporary_ptr> create_temporary(const place& where, std::uint32_t mode);
const handle& file_of(const temporary& t);
std::uint32_t mode_for_new_files();
// Gives the temporary file the owner, group, permission bits (never setuid, setgid or sticky)
// and extended attributes (ACLs among them) of the file it replaces, where the runner may set
// them. An attribute the runner may not set is left out; the group's bits are dropped when the
// group cannot be kept, since they were meant for another group.
outcome<void> keep_metadata(temporary& t, const place& old_place, const entry& old);
// Gives the temporary file the place's name in one step; whatever stood there is replaced.
outcome<void> put_in_place(temporary& t, const place& where, bool replacing);

// Temporary files get a name from the start, as on file systems that cannot create unnamed ones
// (tests use this to reach that path on any machine).
void use_named_temporaries(bool named);

}  // namespace qv::sys
