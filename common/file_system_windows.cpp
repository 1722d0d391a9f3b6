// The file system primitives on Windows: every system call of common/ is in this file, apart
// from the paths-as-text helpers of path_text_windows.cpp. Files are opened by their UTF-16
// names, in the extended-length form where they are long (system_name), always sharing reading,
// writing and deletion with other programs unless said otherwise, so that a file being read can
// still be replaced; handles travel as std::intptr_t.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "extended_length_path.h"
#include "file_system.h"
#include "page_aligned.h"
#include "utf16.h"

namespace qv::sys {
namespace {

// Nothing stands at the path (or a directory on the way is missing).
bool is_missing(error e) { return e.code == ERROR_FILE_NOT_FOUND || e.code == ERROR_PATH_NOT_FOUND; }

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD MAX_PIECE = DWORD{1} << 30;  // the most one ReadFile or WriteFile moves
constexpr std::size_t NAME_LIMIT = 255;      // UTF-16 units in one name on NTFS and FAT
constexpr std::size_t COPY_PIECE = std::size_t{1} << 20;
constexpr int TEMPORARY_NAME_TRIES = 100;

// A C library errno value that has no Windows code of its own (EISDIR, EIO, ...) travels as a
// code with the bit Windows leaves to applications set, so that its reason stays the C
// library's text.
constexpr std::uint32_t ERRNO_BIT = 0x20000000;

// The edit lock: one byte far beyond the end of any file. Windows locks are mandatory for the
// bytes they cover, so a lock on the content would stop every reader; this one only meets edits.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFE;

HANDLE native(const handle& h) { return reinterpret_cast<HANDLE>(h.get()); }
handle adopt(HANDLE h) { return handle(reinterpret_cast<std::intptr_t>(h)); }
std::unexpected<error> last_error() { return std::unexpected(error{::GetLastError()}); }

// Closes a handle's value unless it is no handle: CreateFileW's INVALID_HANDLE_VALUE (-1), or
// none at all (0).
void close_value(std::intptr_t value) {
  if (value != handle::NONE && value != 0) ::CloseHandle(reinterpret_cast<HANDLE>(value));
}

// ----- Errors -----

struct errno_code {
  DWORD code;
  int value;
};

// The Windows codes users meet, with the C library value whose text they read as, so that
// messages read as on other systems. The first code of a value is the one from_errno gives.
constexpr std::array ERRNO_CODES{
    errno_code{ERROR_FILE_NOT_FOUND, ENOENT},        errno_code{ERROR_PATH_NOT_FOUND, ENOENT},
    errno_code{ERROR_INVALID_NAME, ENOENT},          errno_code{ERROR_INVALID_DRIVE, ENOENT},
    errno_code{ERROR_BAD_NETPATH, ENOENT},           errno_code{ERROR_BAD_PATHNAME, ENOENT},
    errno_code{ERROR_ACCESS_DENIED, EACCES},         errno_code{ERROR_SHARING_VIOLATION, EACCES},
    errno_code{ERROR_LOCK_VIOLATION, EACCES},        errno_code{ERROR_WRITE_PROTECT, EACCES},
    errno_code{ERROR_FILE_EXISTS, EEXIST},           errno_code{ERROR_ALREADY_EXISTS, EEXIST},
    errno_code{ERROR_DISK_FULL, ENOSPC},             errno_code{ERROR_HANDLE_DISK_FULL, ENOSPC},
    errno_code{ERROR_DIRECTORY, ENOTDIR},            errno_code{ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
};

// The C library value whose text an error reads as; 0 when the system's own text is meant.
int errno_value_of(error e) {
  if ((e.code & ERRNO_BIT) != 0) return static_cast<int>(e.code & ~ERRNO_BIT);
  const auto row = std::ranges::find(ERRNO_CODES, e.code, &errno_code::code);
  return row == ERRNO_CODES.end() ? 0 : row->value;
}

std::string system_text(error e) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e.code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? utf8_from_utf16(std::wstring_view(text, length)) : "error " + std::to_string(e.code);
  ::LocalFree(text);
  // The system's texts end in a full stop and a line break, which a one-line message leaves out.
  reason.erase(reason.find_last_not_of(" .\r\n") + 1);
  return reason;
}

// ----- Names -----

// A text that a system call writes into a buffer after saying how large it must be (its
// terminating zero included); nothing when the call fails.
template <typename Fill>
std::optional<std::wstring> text_of(Fill fill) {
  const DWORD needed = fill(nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring text(needed, L'\0');
  const DWORD length = fill(text.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  text.resize(length);
  return text;
}

fs::path full_path(const fs::path& path) {
  return text_of([&](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr); })
      .value_or(path.native());
}

// The name a file call is given for `path`: as it is, or in the extended-length form when its
// full path is too long for the plain one (extended_length_path.h).
std::wstring system_name(const fs::path& path) {
  return system_path(path.native(), [](std::wstring_view plain) { return full_path(fs::path(plain)).native(); });
}

fs::path final_path(HANDLE file) {
  return text_of([&](wchar_t* buffer, DWORD size) {
           return ::GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
         })
      .value_or(std::wstring());
}

fs::path path_in(const place& where) { return where.dir_path / where.name; }

fs::path directory_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path(L"."); }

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

// ----- Opening and looking -----

outcome<handle> open_existing(const fs::path& path, DWORD access, DWORD flags) {
  handle file =
      adopt(::CreateFileW(system_name(path).c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.valid()) return last_error();
  return file;
}

// Whether a reparse point stands for another name (a symlink or a junction) rather than being
// a file of its own kind (a deduplicated or cloud file, say).
outcome<bool> is_name_surrogate(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return last_error();
  return IsReparseTagNameSurrogate(tag.ReparseTag) != 0;
}

outcome<path_kind> kind_of(HANDLE file, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && QV_TRY(is_name_surrogate(file))) return path_kind::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path_kind::directory : path_kind::regular;
}

outcome<entry> entry_of(HANDLE file) {
  entry facts;
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    facts.kind = path_kind::other;
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return last_error();
  facts.kind = QV_TRY(kind_of(file, info.dwFileAttributes));
  facts.id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts.links = info.nNumberOfLinks;
  return facts;
}

// What stands at a path, opened for its attributes only (a directory too); nothing when the
// path leads nowhere.
outcome<entry> entry_at(const fs::path& path, DWORD flags) {
  const auto file = open_existing(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS | flags);
  if (!file) return is_missing(file.error()) ? outcome<entry>{} : std::unexpected(file.error());
  return entry_of(native(*file));
}

// The file a path leads to after following every symlink or junction; the path itself when
// nothing is there yet or it is no link.
fs::path resolve_links(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(system_name(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  const auto file = open_existing(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
  if (!file) return path;
  const fs::path resolved = final_path(native(*file));
  return resolved.empty() ? path : resolved;
}

// Whether files can be made in a directory: a missing one, or a file in its place, is found
// now rather than by the first file made there.
outcome<void> check_directory(const fs::path& dir) {
  const auto facts = QV_TRY(look_at(dir, true));
  if (facts.kind == path_kind::nothing) return std::unexpected(from_errno(ENOENT));
  if (facts.kind != path_kind::directory) return std::unexpected(from_errno(ENOTDIR));
  return {};
}

// ----- Holding the console's interruptions back -----

// Ctrl+C, Ctrl+Break and closing the console end a console program from another thread, at once.
// While a step holds them back, that thread waits instead, and the process ends as the system's
// own handler would end it when the last hold is let go. (For the closing of the console the
// system itself waits only some seconds before it ends the process anyway.)
std::mutex g_hold_mutex;
int g_holds = 0;
bool g_interrupted = false;

BOOL WINAPI defer_console_event(DWORD) {
  {
    const std::lock_guard lock(g_hold_mutex);
    if (g_holds == 0) return FALSE;  // the next handler, in the end the system's: the process ends now
    g_interrupted = true;
  }
  for (;;) ::Sleep(INFINITE);  // the end comes from the thread that holds
}

void install_console_handler() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(defer_console_event, TRUE); });
}

bool move_to(const handle& file, std::uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(native(file), position, nullptr, FILE_BEGIN) != 0;
}

// Marks an open file for deletion when its last handle closes, or takes the mark back.
bool mark_for_deletion(const handle& file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(native(file), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

// ----- Holding interruptions back -----

struct interruptions_held::saved {};

interruptions_held::interruptions_held() {
  install_console_handler();
  const std::lock_guard lock(g_hold_mutex);
  ++g_holds;
}

interruptions_held::~interruptions_held() {
  bool end_now = false;
  {
    const std::lock_guard lock(g_hold_mutex);
    end_now = --g_holds == 0 && g_interrupted;
  }
  if (end_now) ::ExitProcess(STATUS_CONTROL_C_EXIT);  // as the system ends a program on Ctrl+C
}

// ----- Errors -----

std::string reason_of(error e) {
  const int value = errno_value_of(e);
  return value != 0 ? std::string(std::strerror(value)) : system_text(e);
}

bool is_busy(error e) { return e.code == ERROR_LOCK_VIOLATION || e.code == ERROR_IO_PENDING; }
bool locks_unsupported(error e) { return e.code == ERROR_NOT_SUPPORTED || e.code == ERROR_INVALID_FUNCTION; }

error from_errno(int value) {
  const auto row = std::ranges::find(ERRNO_CODES, value, &errno_code::value);
  return row == ERRNO_CODES.end() ? error{ERRNO_BIT | static_cast<std::uint32_t>(value)} : error{row->code};
}

// ----- Handles -----

handle& handle::operator=(handle&& other) noexcept {
  if (this != &other) {
    close_value(value_);
    value_ = other.release();
  }
  return *this;
}

handle::~handle() { close_value(value_); }

// ----- Finding and looking -----

// Windows keeps no rule for links in shared directories: the last link of the path is followed
// to the file it leads to, and the directories on the way are followed by the system.
std::expected<place, locate_failure> locate(const fs::path& path) {
  const fs::path target = resolve_links(path);
  place where{{}, directory_of(target), target.filename()};
  if (auto usable = check_directory(where.dir_path); !usable) {
    return std::unexpected(locate_failure{locate_failure::kind::unreachable, usable.error(), where.dir_path});
  }
  return where;
}

outcome<entry> look_at(const place& where) { return entry_at(path_in(where), FILE_FLAG_OPEN_REPARSE_POINT); }

// Windows keeps no rule for files in shared directories either.
bool planted_in_shared_directory(const place&, const entry&) { return false; }

// Windows drops the dots and blanks that end a name ("x.img." is "x.img"); "." and ".." name
// directories.
bool keeps_name(const fs::path& name) {
  const std::wstring& text = name.native();
  if (text.empty() || text == L"." || text == L"..") return true;
  return text.back() != L'.' && text.back() != L' ';
}

outcome<entry> look_at(const fs::path& path, bool follow_links) {
  return entry_at(path, follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
}

outcome<entry> look_at(const handle& file) { return entry_of(native(file)); }

// ----- Opening -----

// A directory opens too (as the C library opens one for reading), so that what it is can be
// told from the handle.
outcome<handle> open_for_reading(const fs::path& path) {
  return open_existing(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
}

// Held without sharing deletion: the directory cannot be renamed or replaced while files are
// created in it by name.
outcome<handle> open_directory(const place& where) {
  const fs::path path = where.name.empty() ? where.dir_path : path_in(where);
  handle dir = adopt(::CreateFileW(system_name(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.valid()) return last_error();
  const auto facts = QV_TRY(entry_of(native(dir)));
  if (facts.kind != path_kind::directory) return std::unexpected(from_errno(ENOTDIR));
  return dir;
}

outcome<handle> open_at(const place& where, bool writable) {
  const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  auto file = QV_TRY(open_existing(path_in(where), access, FILE_FLAG_OPEN_REPARSE_POINT));
  const auto facts = QV_TRY(entry_of(native(file)));
  // A link there is refused, never followed, with the error Windows gives for a link it cannot resolve.
  if (facts.kind == path_kind::link) return std::unexpected(error{ERROR_CANT_RESOLVE_FILENAME});
  return file;
}

outcome<void> check_writable(const place& where) {
  QV_TRY(open_existing(path_in(where), GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT));
  return {};
}

std::size_t name_limit(const place&) { return NAME_LIMIT; }

std::size_t name_length(const fs::path& name) { return name.native().size(); }

outcome<void> lock(const handle& file, edit_lock how) {
  OVERLAPPED where{};
  where.Offset = LOCK_OFFSET_LOW;
  where.OffsetHigh = LOCK_OFFSET_HIGH;
  const DWORD flags = (how == edit_lock::shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) |
                      (how == edit_lock::fail_if_busy ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (!::LockFileEx(native(file), flags, 0, 1, 0, &where)) return last_error();
  return {};
}

// ----- Reading and writing -----

outcome<std::size_t> read_at(const handle& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, MAX_PIECE));
    if (!::ReadFile(native(file), buffer.data() + got, want, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error();
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

outcome<void> write_all(const handle& file, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), MAX_PIECE));
    if (!::WriteFile(native(file), data.data(), want, &n, nullptr)) return last_error();
    data = data.subspan(n);
  }
  return {};
}

outcome<void> sync(const handle& file) {
  if (!::FlushFileBuffers(native(file))) return last_error();
  return {};
}

// A rename on Windows needs no sync of its directory.
void sync_directory(const place&) {}

// ----- Updating a file in place -----

namespace {

// Grows a file to `size` with zeros; when they do not fit, it is cut back to `old_size`.
outcome<void> grow_with_zeros(const handle& file, std::uint64_t old_size, std::uint64_t size) {
  if (!move_to(file, old_size)) return last_error();
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(size - old_size, COPY_PIECE)));
  for (std::uint64_t at = old_size; at < size;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), size - at));
    if (auto written = write_all(file, std::span(zeros).first(piece)); !written) {
      if (!move_to(file, old_size) || !::SetEndOfFile(native(file))) return last_error();
      return written;
    }
    at += piece;
  }
  return {};
}

}  // namespace

// The allocation is only ever raised, so the file's content and end stay as they are. A file
// system that takes no such request (or a system that does not pass it on) gets the growth
// written as zeros instead. (Windows files have holes only where a program made them sparse.)
outcome<void> reserve(const handle& file, std::uint64_t size) {
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(native(file), FileStandardInfo, &standard, sizeof standard)) return last_error();
  if (std::cmp_less_equal(size, standard.AllocationSize.QuadPart)) return {};
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFileInformationByHandle(native(file), FileAllocationInfo, &allocation, sizeof allocation)) return {};
  const DWORD code = ::GetLastError();
  if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION &&
      code != ERROR_CALL_NOT_IMPLEMENTED) {
    return std::unexpected(error{code});  // a full disk among them
  }
  const auto old_size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  if (old_size >= size) return {};
  return grow_with_zeros(file, old_size, size);
}

outcome<void> copy_over(const handle& from, const handle& to, std::uint64_t size) {
  if (!move_to(to, 0)) return last_error();
  page_aligned_bytes buffer(COPY_PIECE);
  for (std::uint64_t at = 0; at < size;) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    const auto piece = std::span(buffer).first(length);
    const auto got = QV_TRY(read_at(from, at, piece));
    if (got != piece.size()) return std::unexpected(from_errno(EIO));
    QV_TRY(write_all(to, piece));
    at += got;
  }
  if (!move_to(to, size) || !::SetEndOfFile(native(to))) return last_error();
  return {};
}

// Windows files carry no setuid, setgid or sticky bits.
outcome<void> drop_special_bits(const handle&, const entry&) { return {}; }

// ----- Temporary files -----

// Always named, and marked for deletion until it is put in place, so that even a killed process
// leaves nothing behind.
struct temporary {
  handle file;
  fs::path path;
  // Put in place by ReplaceFileW, which gives it the replaced file's attributes, security and
  // other streams; otherwise it keeps those it was created with.
  bool keeps_metadata = false;
};

void temporary_deleter::operator()(temporary* t) const noexcept {
  if (t->file.valid()) mark_for_deletion(t->file, true);
  delete t;
}

const handle& file_of(const temporary& t) { return t.file; }

namespace {

// Held by this process alone, and gone with its last handle however the process ends.
outcome<temporary_ptr> create_marked(const fs::path& path) {
  const std::wstring name = system_name(path);
  handle file = adopt(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  if (!mark_for_deletion(file, true)) {
    const error reason{::GetLastError()};
    file = handle();
    ::DeleteFileW(name.c_str());
    return std::unexpected(reason);
  }
  return temporary_ptr(new temporary{std::move(file), path});
}

}  // namespace

// Windows gives a new file the security its directory passes on; there are no mode bits.
std::uint32_t mode_for_new_files() { return 0666; }

outcome<temporary_ptr> create_temporary(const place& where, std::uint32_t) {
  for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
    auto made = create_marked(where.dir_path / random_temp_name());
    if (made || made.error().code != ERROR_FILE_EXISTS) return made;
  }
  return std::unexpected(from_errno(EEXIST));
}

// The metadata is taken over when the file is put in place (ReplaceFileW), which is the one way
// to keep all of it.
outcome<void> keep_metadata(temporary& t, const place&, const entry&) {
  t.keeps_metadata = true;
  return {};
}

// ReplaceFileW wants full names (which system_name keeps full). It fails on a file system without
// it, or when the target is gone meanwhile (ERROR_UNABLE_TO_MOVE_REPLACEMENT, the temporary file
// still there); moving the temporary file then replaces whatever entry stands at the name, a link
// too.
outcome<void> put_in_place(temporary& t, const place& where, bool replacing) {
  const interruptions_held held;  // from the moment the temporary file stops being deleted on close
  if (!mark_for_deletion(t.file, false)) return last_error();
  t.file = handle();
  const std::wstring target = system_name(full_path(path_in(where)));
  const std::wstring source = system_name(full_path(t.path));
  if (replacing && t.keeps_metadata &&
      ::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    return {};
  }
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  const error reason{::GetLastError()};
  ::DeleteFileW(source.c_str());
  return std::unexpected(reason);
}

// Temporary files here always have a name: nothing to choose.
void use_named_temporaries(bool) {}

}  // namespace qv::sys
