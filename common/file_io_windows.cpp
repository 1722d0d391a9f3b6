// The file contract on Windows: every system call of common/ for Windows is in this file. Files
// are opened by their UTF-16 names; handles travel in the std::intptr_t of file_io.h.
//
// How the contract maps here:
// - Reading: CreateFileW on a regular disk file only (a directory, a device or a pipe is refused),
//   positional reads, sharing read, write and delete so that the file can still be replaced.
// - The edit lock: a one-byte lock far beyond any file's end, which only other edits take, so that
//   readers of the file are never disturbed.
// - Replacing a file the user named: a temporary file beside the target, marked for deletion until
//   it is complete, so that even a killed process leaves nothing behind; then ReplaceFileW, which
//   keeps the target's attributes and security, or MoveFileExW with MOVEFILE_REPLACE_EXISTING |
//   MOVEFILE_WRITE_THROUGH for a new target. A symlink is followed (the file it leads to is
//   replaced); a file with several hard links is updated in place so that every link sees it.
// - Files named by untrusted data: created inside the output directory, whose handle is held
//   without sharing deletion so that it cannot be moved away meanwhile; an existing entry of that
//   name (a link too) is replaced, never followed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "path_text.h"
#include "utf16.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr DWORD MAX_PIECE = DWORD{1} << 30;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t NAME_LIMIT = 255;  // UTF-16 units in one name on NTFS and FAT
constexpr std::size_t COPY_PIECE = std::size_t{1} << 20;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t as_int(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

// Closes a handle when it goes out of scope, unless released.
class handle_guard {
 public:
  explicit handle_guard(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~handle_guard() { reset(); }
  handle_guard(handle_guard&& other) noexcept : h_(other.release()) {}
  handle_guard& operator=(handle_guard&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.release();
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void reset() {
    if (valid()) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

std::string not_regular(const fs::path& path) { return shown(path) + " is not a regular file"; }
std::string changed_while_read(const fs::path& path) { return shown(path) + " changed while it was read"; }

// The C library's reason for the errors users meet, so that messages read as on other systems;
// the system's own text for the rest.
std::string reason_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return std::strerror(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::strerror(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    case ERROR_DIRECTORY: return std::strerror(ENOTDIR);
    case ERROR_FILENAME_EXCED_RANGE: return std::strerror(ENAMETOOLONG);
    default: break;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? utf8_from_utf16(std::wstring_view(text, length)) : "error " + std::to_string(error);
  ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string describe_error(const char* what, const fs::path& path, DWORD error) {
  return std::string("cannot ") + what + " " + shown(path) + ": " + reason_of(error);
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What a path holds, following symlinks: opened for its attributes only (directories too).
struct looked_at {
  path_kind kind;
  DWORD error = 0;
  BY_HANDLE_FILE_INFORMATION info{};
};

looked_at look_at(const fs::path& path) {
  handle_guard h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD error = ::GetLastError();
    return {is_missing(error) ? path_kind::nothing : path_kind::unreachable, error};
  }
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return {path_kind::other};
  looked_at seen{path_kind::regular};
  if (!::GetFileInformationByHandle(h.get(), &seen.info)) return {path_kind::unreachable, ::GetLastError()};
  if ((seen.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) seen.kind = path_kind::directory;
  return seen;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::uint64_t size_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// Opens a regular file for reading, with write access too for an edit.
result<handle_guard> open_regular(const fs::path& path, DWORD access) {
  const bool for_edit = (access & GENERIC_WRITE) != 0;
  handle_guard h(::CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD error = ::GetLastError();
    const auto seen = look_at(path);
    if (seen.kind == path_kind::directory) return fail(for_edit ? describe_errno("write to", path, EISDIR) : not_regular(path));
    if (seen.kind == path_kind::other) return fail(not_regular(path));
    return fail(describe_error(for_edit ? "write to" : "open", path, error));
  }
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return fail(not_regular(path));
  return h;
}

// The edit lock: one byte far beyond the end of any file. Windows locks are mandatory for the
// bytes they cover, so a lock on the content would stop every reader; this one only meets edits.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFE;

// Takes the edit lock of the file that is at `path` now: a file replaced while this waited is
// opened again, since a lock on the old one guards nothing.
result<handle_guard> open_locked(const fs::path& path, edit_lock lock) {
  for (;;) {
    auto h = open_regular(path, GENERIC_READ | GENERIC_WRITE);
    if (!h) return fail(h.error());
    OVERLAPPED where{};
    where.Offset = LOCK_OFFSET_LOW;
    where.OffsetHigh = LOCK_OFFSET_HIGH;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (lock == edit_lock::fail_if_busy ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (!::LockFileEx(h->get(), flags, 0, 1, 0, &where)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return fail(shown(path) + " is being changed by another program");
      }
      return fail(describe_error("lock", path, error));
    }
    BY_HANDLE_FILE_INFORMATION held{};
    if (!::GetFileInformationByHandle(h->get(), &held)) return fail(describe_error("open", path, ::GetLastError()));
    const auto now = look_at(path);
    if (now.kind == path_kind::regular && same_file(held, now.info)) return std::move(*h);
  }
}

// A name for a temporary file that no other run picks at the same time.
std::wstring random_temp_name() {
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER ticks{};
  ::QueryPerformanceCounter(&ticks);
  const std::uint64_t value = (std::uint64_t{::GetCurrentProcessId()} << 32) ^
                              static_cast<std::uint64_t>(ticks.QuadPart) ^ (std::uint64_t{counter++} << 48);
  static constexpr wchar_t hex[] = L"0123456789abcdef";
  std::wstring name = L".tmp-";
  for (int shift = 44; shift >= 0; shift -= 4) name += hex[(value >> shift) & 15];
  return name;
}

// The file a path leads to after following every symlink or junction; the path itself when
// nothing is there yet or it is no link.
fs::path resolve_links(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  handle_guard h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return path;
  const DWORD needed = ::GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) return path;
  std::wstring final_path(needed, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(h.get(), final_path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) return path;
  final_path.resize(length);
  return final_path;
}

fs::path full_path(const fs::path& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

// Reads from `offset` until `buffer` is full or the file ends; `got` says how much arrived.
result<void> read_at_handle(HANDLE h, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got,
                            const fs::path& path) {
  got = 0;
  while (got < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, MAX_PIECE));
    if (!::ReadFile(h, buffer.data() + got, want, &n, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return fail(describe_error("read", path, error));
    }
    if (n == 0) break;
    got += n;
  }
  return {};
}

result<void> write_all(HANDLE h, std::span<const std::uint8_t> data, const fs::path& path) {
  while (!data.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), MAX_PIECE));
    if (!::WriteFile(h, data.data(), want, &n, nullptr)) return fail(describe_error("write", path, ::GetLastError()));
    data = data.subspan(n);
  }
  return {};
}

// Marks an open file for deletion when its last handle closes, or takes the mark back.
bool mark_for_deletion(HANDLE h, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

// ----- Messages -----

std::string describe_errno(const char* what, const fs::path& path, int error) {
  return std::string("cannot ") + what + " " + shown(path) + ": " + std::strerror(error);
}

// ----- Probing -----

path_probe probe_path(const fs::path& path) {
  const auto seen = look_at(path);
  if (seen.kind == path_kind::unreachable) return {seen.kind, reason_of(seen.error)};
  return {seen.kind, {}};
}

// ----- Reading -----

result<input_file> input_file::open(const fs::path& path, edit_lock lock) {
  auto h = lock == edit_lock::none ? open_regular(path, GENERIC_READ) : open_locked(path, lock);
  if (!h) return fail(h.error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h->get(), &info)) return fail(describe_error("open", path, ::GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(not_regular(path));
  return input_file(path, as_int(h->release()), size_of(info));
}

input_file::input_file(input_file&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), size_(other.size_), position_(other.position_) {
  other.handle_ = -1;
}

input_file& input_file::operator=(input_file&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(as_handle(handle_));
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    size_ = other.size_;
    position_ = other.position_;
    other.handle_ = -1;
  }
  return *this;
}

input_file::~input_file() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

result<void> input_file::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (offset > size_ || buffer.size() > size_ - offset) return fail(changed_while_read(path_));
  std::size_t got = 0;
  if (auto read = read_at_handle(as_handle(handle_), offset, buffer, got, path_); !read) return read;
  if (got < buffer.size()) return fail(changed_while_read(path_));
  return {};
}

result<std::size_t> input_file::read(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  QV_TRY(read_at_handle(as_handle(handle_), position_, buffer, got, path_));
  position_ += got;
  return got;
}

// ----- Output checks -----

result<void> check_output_path(const fs::path& path) {
  if (path.empty()) return fail("the output path is empty");
  const fs::path resolved = resolve_links(path);
  const auto seen = look_at(resolved);
  if (seen.kind == path_kind::directory) return fail(shown(path) + " is a directory");
  if (seen.kind == path_kind::other) return fail(not_regular(path));
  if (seen.kind == path_kind::regular) return {};
  if (seen.kind == path_kind::unreachable) return fail(describe_error("create", path, seen.error));
  if (!resolved.has_filename()) return fail(shown(path) + " is a directory");
  const fs::path dir = resolved.has_parent_path() ? resolved.parent_path() : fs::path(L".");
  const auto dir_seen = look_at(dir);
  if (dir_seen.kind == path_kind::nothing || dir_seen.kind == path_kind::unreachable) {
    return fail(describe_error("create a file in", dir, dir_seen.error));
  }
  if (dir_seen.kind != path_kind::directory) return fail(describe_errno("create a file in", dir, ENOTDIR));
  if (resolved.filename().native().size() > NAME_LIMIT) return fail(describe_errno("create", path, ENAMETOOLONG));
  return {};
}

// ----- Output directories -----

result<output_directory> output_directory::open(const fs::path& path) {
  // Held without sharing deletion: the directory cannot be renamed or replaced while files are
  // created in it by name.
  const HANDLE h = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(describe_error("open", path, ::GetLastError()));
  return output_directory(path, as_int(h));
}

output_directory::output_directory(output_directory&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = -1;
}

output_directory& output_directory::operator=(output_directory&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(as_handle(handle_));
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

output_directory::~output_directory() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

// ----- Replacing -----

struct atomic_file::state {
  fs::path shown_path;  // the path as the user gave it, for messages
  fs::path target;      // the file to replace, symlinks followed
  fs::path temp_path;
  bool user_file = false;
  handle_guard temp;  // marked for deletion until commit takes the mark back
  std::uint64_t written = 0;

  ~state() { discard(); }

  void discard() noexcept {
    if (temp.valid()) {
      mark_for_deletion(temp.get(), true);
      temp.reset();
    }
  }
};

namespace {

result<void> open_temporary(atomic_file::state& s) {
  const fs::path dir = s.target.has_parent_path() ? s.target.parent_path() : fs::path(L".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = dir / random_temp_name();
    handle_guard h(::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      return fail(describe_error("create a file beside", s.shown_path, error));
    }
    // Gone with the last handle, however the process ends, until it is complete.
    if (!mark_for_deletion(h.get(), true)) {
      const DWORD error = ::GetLastError();
      h.reset();
      ::DeleteFileW(temp.c_str());
      return fail(describe_error("create a file beside", s.shown_path, error));
    }
    s.temp = std::move(h);
    s.temp_path = temp;
    return {};
  }
  return fail(describe_errno("create a file beside", s.shown_path, EEXIST));
}

// Writes the complete new content over a file with several hard links, so that every link sees it.
result<void> update_in_place(atomic_file::state& s) {
  handle_guard out(::CreateFileW(s.target.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) return fail(describe_error("write", s.shown_path, ::GetLastError()));
  std::vector<std::uint8_t> buffer(COPY_PIECE);
  for (std::uint64_t at = 0; at < s.written;) {
    const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), s.written - at)));
    std::size_t got = 0;
    if (auto read = read_at_handle(s.temp.get(), at, piece, got, s.shown_path); !read) return read;
    if (got != piece.size()) return fail(describe_errno("write", s.shown_path, EIO));
    if (auto written = write_all(out.get(), piece, s.shown_path); !written) return written;
    at += got;
  }
  if (!::SetEndOfFile(out.get()) || !::FlushFileBuffers(out.get())) {
    return fail(describe_error("write", s.shown_path, ::GetLastError()));
  }
  return {};
}

// Puts the complete temporary file in the target's place. For a file the user named, ReplaceFileW
// keeps the target's attributes, security and other streams (it wants full names); an entry named
// by untrusted data is a new file, and moving it replaces whatever entry stood there, a link too.
result<void> move_into_place(atomic_file::state& s, bool exists) {
  if (!mark_for_deletion(s.temp.get(), false)) return fail(describe_error("replace", s.shown_path, ::GetLastError()));
  s.temp.reset();
  const auto target = full_path(s.target);
  const auto temp = full_path(s.temp_path);
  if (exists && s.user_file &&
      ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                     nullptr, nullptr)) {
    return {};
  }
  // A new target, a file system without ReplaceFileW, or a target already gone
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT): the temporary file is moved into place.
  if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD error = ::GetLastError();
  ::DeleteFileW(temp.c_str());
  return fail(describe_error("replace", s.shown_path, error));
}

}  // namespace

atomic_file::atomic_file(std::unique_ptr<state> s) : state_(std::move(s)) {}
atomic_file::atomic_file(atomic_file&& other) noexcept = default;
atomic_file& atomic_file::operator=(atomic_file&& other) noexcept = default;
atomic_file::~atomic_file() = default;

result<atomic_file> atomic_file::create(const fs::path& target) {
  if (target.empty()) return fail("the output path is empty");
  auto s = std::make_unique<state>();
  s->shown_path = target;
  s->user_file = true;
  s->target = resolve_links(target);
  if (!s->target.has_filename()) return fail(shown(target) + " is a directory");
  const auto seen = look_at(s->target);
  if (seen.kind == path_kind::directory) return fail(shown(target) + " is a directory");
  if (seen.kind == path_kind::other) return fail(not_regular(target));
  if (seen.kind == path_kind::unreachable) return fail(describe_error("create", target, seen.error));
  QV_TRY(open_temporary(*s));
  return atomic_file(std::move(s));
}

result<atomic_file> atomic_file::create_entry(const output_directory& dir, std::string_view name) {
  auto s = std::make_unique<state>();
  s->shown_path = dir.path() / path_from_utf8(name);
  s->target = s->shown_path;
  QV_TRY(open_temporary(*s));
  return atomic_file(std::move(s));
}

result<void> atomic_file::write(std::span<const std::uint8_t> data) {
  if (auto written = write_all(state_->temp.get(), data, state_->shown_path); !written) return written;
  state_->written += data.size();
  return {};
}

result<void> atomic_file::commit() {
  state& s = *state_;
  const auto seen = look_at(s.target);
  const bool exists = seen.kind != path_kind::nothing;
  if (s.user_file && exists && seen.kind != path_kind::regular) return fail(not_regular(s.shown_path));
  // An existing file is only replaced by complete, durable content.
  if (exists && !::FlushFileBuffers(s.temp.get())) return fail(describe_error("write", s.shown_path, ::GetLastError()));
  if (s.user_file && exists && seen.info.nNumberOfLinks > 1) {
    auto updated = update_in_place(s);
    s.discard();
    return updated;
  }
  return move_into_place(s, exists);
}

// Temporary files here always have a name (marked for deletion until complete): nothing to choose.
void use_named_temporaries(bool) {}

}  // namespace qv
