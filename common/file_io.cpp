// The file contract's policy, the same on every platform: what is refused, what is locked, when
// content is synced, when a file is updated in place, and the message a user reads. The system
// calls are the platform's primitives (file_system.h).
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "file_system.h"
#include "path_text.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string not_regular(const fs::path& path) { return shown(path) + " is not a regular file"; }
std::string is_a_directory(const fs::path& path) { return shown(path) + " is a directory"; }
std::string changed_while_read(const fs::path& path) { return shown(path) + " changed while it was read"; }
std::string not_followed(const fs::path& link) {
  return shown(link) + " is a symlink owned by another user in a shared directory; not followed";
}
std::string misleading(const fs::path& link) {
  return shown(link) + " is a symlink whose text does not lead to the file it links to; not followed";
}
std::string planted(const fs::path& path) {
  return shown(path) + " is a file owned by another user in a shared directory; not replaced";
}
std::string name_not_kept(const fs::path& path) {
  return shown(path) + " ends in a dot or a blank, which Windows leaves out of a file name";
}

std::string describe(const char* what, const fs::path& path, sys::error e) {
  return std::string("cannot ") + what + " " + shown(path) + ": " + sys::reason_of(e);
}

// The directory a path's file is created in, as the user spelled it.
fs::path directory_as_given(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Where a file the user named lives, or why it cannot be reached: when a directory on the way
// cannot be entered, "cannot <what> <unreachable>: <reason>".
result<std::shared_ptr<const sys::place>> find_place(const fs::path& path, const char* what,
                                                     const fs::path& unreachable) {
  auto found = sys::locate(path);
  if (found) return std::make_shared<const sys::place>(std::move(*found));
  const auto& why = found.error();
  switch (why.why) {
    case sys::locate_failure::kind::link_refused: return fail(not_followed(why.at));
    case sys::locate_failure::kind::misleading_link: return fail(misleading(why.at));
    case sys::locate_failure::kind::loop: return fail(describe("reach", path, why.code));
    case sys::locate_failure::kind::unreachable: break;
  }
  return fail(describe(what, unreachable, why.code));
}

result<sys::entry> look(const sys::place& where, const fs::path& shown_path, const char* what) {
  auto facts = sys::look_at(where);
  if (!facts) return fail(describe(what, shown_path, facts.error()));
  return *facts;
}

// A replacement target must be a regular file where something exists at all.
result<void> refuse_unusable_target(const sys::entry& facts, const fs::path& path) {
  if (facts.kind == path_kind::directory) return fail(is_a_directory(path));
  if (facts.kind != path_kind::nothing && facts.kind != path_kind::regular) return fail(not_regular(path));
  return {};
}

// A file the user named is replaced only where it could not have been planted by another user.
result<void> refuse_planted(const sys::place& where, const sys::entry& facts, const fs::path& path) {
  if (sys::planted_in_shared_directory(where, facts)) return fail(planted(path));
  return {};
}

// An existing regular file that is to be written or replaced: not planted, and writable.
result<void> check_replaceable(const sys::place& where, const sys::entry& facts, const fs::path& path) {
  QV_TRY(refuse_planted(where, facts, path));
  if (auto writable = sys::check_writable(where); !writable) return fail(describe("write to", path, writable.error()));
  return {};
}

result<void> take_lock(const sys::handle& file, const fs::path& path, edit_lock how) {
  auto locked = sys::lock(file, how);
  if (locked) return {};
  if (sys::is_busy(locked.error())) return fail(shown(path) + " is being changed by another program");
  if (sys::locks_unsupported(locked.error())) {
    return fail("cannot lock " + shown(path) + ": its file system does not support locks");
  }
  return fail(describe("lock", path, locked.error()));
}

// Opens the file at `where` writable and takes its edit lock. A lock on a file that was replaced
// while this waited guards nothing, so the file that is there now is opened again until the
// locked file is the one at the name.
result<sys::handle> open_and_lock(const sys::place& where, const fs::path& path, edit_lock how) {
  for (;;) {
    const auto facts = QV_TRY(look(where, path, "open"));
    if (facts.kind == path_kind::nothing) return fail(describe("open", path, sys::from_errno(ENOENT)));
    if (facts.kind == path_kind::directory) return fail(describe("write to", path, sys::from_errno(EISDIR)));
    if (facts.kind != path_kind::regular) return fail(not_regular(path));
    QV_TRY(check_replaceable(where, facts, path));
    auto file = sys::open_at(where, true);
    if (!file) return fail(describe("open", path, file.error()));
    QV_TRY(take_lock(*file, path, how));
    const auto held = sys::look_at(*file);
    const auto now = sys::look_at(where);
    if (!held) return fail(describe("open", path, held.error()));
    if (now && now->kind == path_kind::regular && now->id == held->id) return std::move(*file);
  }
}

result<sys::handle> open_regular_for_reading(const fs::path& path) {
  auto file = sys::open_for_reading(path);
  if (!file) {
    // A socket cannot be opened at all; say what it is rather than the odd reason.
    const auto facts = sys::look_at(path, true);
    if (facts && facts->kind == path_kind::other) return fail(not_regular(path));
    return fail(describe("open", path, file.error()));
  }
  const auto facts = sys::look_at(*file);
  if (!facts) return fail(describe("open", path, facts.error()));
  if (facts->kind != path_kind::regular) return fail(not_regular(path));
  return std::move(*file);
}

// Opens a file for reading with the read side of its lock, as open_and_lock does for an edit: the
// file an edit replaced while this waited is opened again.
result<sys::handle> open_and_share(const fs::path& path) {
  for (;;) {
    auto file = QV_TRY(open_regular_for_reading(path));
    if (auto locked = sys::lock(file, edit_lock::shared); !locked) {
      if (sys::locks_unsupported(locked.error())) return file;
      return fail(describe("lock", path, locked.error()));
    }
    const auto held = sys::look_at(file);
    const auto now = sys::look_at(path, true);
    if (!held) return fail(describe("open", path, held.error()));
    if (now && now->kind == path_kind::regular && now->id == held->id) return file;
  }
}

}  // namespace

// ----- Messages -----

std::string describe_errno(const char* what, const fs::path& path, int error) {
  return std::string("cannot ") + what + " " + shown(path) + ": " + std::strerror(error);
}

// ----- Probing -----

path_probe probe_path(const fs::path& path, links how) {
  const auto facts = sys::look_at(path, how == links::followed);
  if (facts) return {facts->kind, {}};
  path_probe unreachable{path_kind::unreachable, sys::reason_of(facts.error())};
  // The system's own protection of shared directories says only "Permission denied": name the link.
  if (const auto found = sys::locate(path); !found && found.error().why == sys::locate_failure::kind::link_refused) {
    unreachable.refusal = not_followed(found.error().at);
  }
  return unreachable;
}

bool same_file(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  const auto first = sys::look_at(a, true);
  const auto second = sys::look_at(b, true);
  return first && second && first->kind != path_kind::nothing && second->kind != path_kind::nothing &&
         first->id == second->id;
}

fs::path working_directory() {
  std::error_code error;
  auto directory = fs::current_path(error);
  return error ? fs::path() : directory;
}

// ----- Reading -----

result<input_file> input_file::open(const fs::path& path, edit_lock lock) {
  std::shared_ptr<const sys::place> where;
  sys::handle file;
  if (lock == edit_lock::none) {
    file = QV_TRY(open_regular_for_reading(path));
  } else if (lock == edit_lock::shared) {
    file = QV_TRY(open_and_share(path));
  } else {
    where = QV_TRY(find_place(path, "reach", path));
    file = QV_TRY(open_and_lock(*where, path, lock));
  }
  const auto facts = sys::look_at(file);
  if (!facts) return fail(describe("open", path, facts.error()));
  return input_file(path, file.release(), facts->size, std::move(where));
}

input_file::input_file(input_file&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, sys::handle::NONE)),
      size_(other.size_),
      position_(other.position_),
      place_(std::move(other.place_)) {}

input_file& input_file::operator=(input_file&& other) noexcept {
  if (this != &other) {
    {
      const sys::handle closing(handle_);  // the file held so far
    }
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, sys::handle::NONE);
    size_ = other.size_;
    position_ = other.position_;
    place_ = std::move(other.place_);
  }
  return *this;
}

input_file::~input_file() { sys::handle closing(handle_); }

namespace {

// The handle of an input file without taking it over.
class borrowed {
 public:
  explicit borrowed(std::intptr_t value) : handle_(value) {}
  ~borrowed() { handle_.release(); }
  borrowed(const borrowed&) = delete;
  borrowed& operator=(const borrowed&) = delete;
  const sys::handle& get() const { return handle_; }

 private:
  sys::handle handle_;
};

}  // namespace

result<void> input_file::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (offset > size_ || buffer.size() > size_ - offset) return fail(changed_while_read(path_));
  const borrowed file(handle_);
  const auto got = sys::read_at(file.get(), offset, buffer);
  if (!got) return fail(describe("read", path_, got.error()));
  if (*got < buffer.size()) return fail(changed_while_read(path_));
  return {};
}

result<std::size_t> input_file::read(std::span<std::uint8_t> buffer) {
  const borrowed file(handle_);
  const auto got = sys::read_at(file.get(), position_, buffer);
  if (!got) return fail(describe("read", path_, got.error()));
  position_ += *got;
  return *got;
}

result<byte_vector> read_file(const input_file& file, std::uint64_t limit) {
  if (file.size() > limit) return fail(shown(file.path()) + " is larger than " + std::to_string(limit) + " bytes");
  byte_vector data(static_cast<std::size_t>(file.size()));
  QV_TRY(file.read_at(0, data));
  return data;
}

result<byte_vector> read_file(const fs::path& path, std::uint64_t limit) {
  return read_file(QV_TRY(input_file::open(path)), limit);
}

// ----- Output checks -----

result<void> check_output_path(const fs::path& path) {
  if (path.empty()) return fail("the output path is empty");
  // What the system reaches through the path: also a pipe or socket behind /proc/self/fd/N,
  // which has no name to follow.
  if (const auto reached = sys::look_at(path, true); reached && reached->kind == path_kind::other) {
    return fail(not_regular(path));
  }
  const auto where = QV_TRY(find_place(path, "create a file in", directory_as_given(path)));
  if (where->name.empty()) return fail(is_a_directory(path));
  const auto facts = QV_TRY(look(*where, path, "create"));
  QV_TRY(refuse_unusable_target(facts, path));
  if (!sys::keeps_name(where->name)) return fail(name_not_kept(path));
  if (facts.kind == path_kind::regular) {
    return check_replaceable(*where, facts, path);
  }
  if (sys::name_length(where->name) > sys::name_limit(*where)) {
    return fail(describe("create", path, sys::from_errno(ENAMETOOLONG)));
  }
  return {};
}

// ----- Output directories -----

// The directory is reached as a replaced file is, its links under the same rule.
result<output_directory> output_directory::open(const fs::path& path) {
  const auto found = QV_TRY(find_place(path / "", "open", path));
  auto dir = sys::open_directory(*found);
  if (!dir) return fail(describe("open", path, dir.error()));
  auto where = std::make_shared<sys::place>();
  where->dir = std::make_shared<const sys::handle>(std::move(*dir));
  where->dir_path = path;
  return output_directory(path, std::move(where));
}

output_directory::output_directory(output_directory&& other) noexcept = default;
output_directory& output_directory::operator=(output_directory&& other) noexcept = default;
output_directory::~output_directory() = default;

// ----- Replacing -----

struct atomic_file::state {
  fs::path shown_path;                      // the path as the user gave it, for messages
  std::shared_ptr<const sys::place> where;  // the directory and name of the file to replace
  bool user_file = false;                   // named by the user (not from inside an image)
  sys::handle lock;                         // the edit lock of the file replaced, when taken here
  sys::temporary_ptr temp;
  std::uint64_t written = 0;
};

namespace {

// The temporary file of a user's file, with the old file's metadata where there is one.
result<sys::temporary_ptr> temporary_for(const atomic_file::state& s, const sys::entry& old) {
  const bool exists = old.kind == path_kind::regular;
  auto temp = sys::create_temporary(*s.where, exists ? 0600 : sys::mode_for_new_files());
  if (!temp) return fail(describe("create a file beside", s.shown_path, temp.error()));
  if (exists) {
    if (auto kept = sys::keep_metadata(**temp, *s.where, old); !kept) {
      return fail(describe("keep the attributes of", s.shown_path, kept.error()));
    }
  }
  return std::move(*temp);
}

// Writes the complete new content over a file with several hard links, so that every link sees
// it. The space is reserved in the file itself first: a full disk fails here, with the file as it
// was. From the reservation to the end of the copy nothing from outside ends the process (where
// the reservation writes, it changes the file too); only a crash or SIGKILL can leave it mixed.
result<void> update_in_place(atomic_file::state& s, const sys::entry& target) {
  auto out = sys::open_at(*s.where, true);
  if (!out) return fail(describe("write", s.shown_path, out.error()));
  const auto opened = sys::look_at(*out);
  if (!opened || opened->id != target.id) return fail(shown(s.shown_path) + " changed while it was being replaced");
  const sys::interruptions_held held;
  if (auto reserved = sys::reserve(*out, s.written); !reserved) return fail(describe("write", s.shown_path, reserved.error()));
  if (auto copied = sys::copy_over(sys::file_of(*s.temp), *out, s.written); !copied) {
    return fail(describe("write", s.shown_path, copied.error()));
  }
  if (auto dropped = sys::drop_special_bits(*out, *opened); !dropped) {
    return fail(describe("keep the permissions of", s.shown_path, dropped.error()));
  }
  if (auto synced = sys::sync(*out); !synced) return fail(describe("write", s.shown_path, synced.error()));
  return {};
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
  s->where = QV_TRY(find_place(target, "create", target));
  if (s->where->name.empty()) return fail(is_a_directory(target));
  auto old = QV_TRY(look(*s->where, target, "create"));
  QV_TRY(refuse_unusable_target(old, target));
  if (!sys::keeps_name(s->where->name)) return fail(name_not_kept(target));
  if (old.kind == path_kind::regular) {
    // An edit of the same file by another program ends before this replaces it, or starts on
    // the new file.
    s->lock = QV_TRY(open_and_lock(*s->where, target, edit_lock::wait));
    old = QV_TRY(look(*s->where, target, "create"));
  }
  s->temp = QV_TRY(temporary_for(*s, old));
  return atomic_file(std::move(s));
}

result<atomic_file> atomic_file::replace(const input_file& locked) {
  if (!locked.place_) return fail(shown(locked.path()) + " was not opened to be changed");
  auto s = std::make_unique<state>();
  s->shown_path = locked.path();
  s->user_file = true;
  s->where = locked.place_;
  const auto old = QV_TRY(look(*s->where, s->shown_path, "create"));
  QV_TRY(refuse_unusable_target(old, s->shown_path));
  s->temp = QV_TRY(temporary_for(*s, old));
  return atomic_file(std::move(s));
}

result<atomic_file> atomic_file::create_entry(const output_directory& dir, std::string_view name) {
  auto where = std::make_shared<sys::place>(*dir.place_);
  where->name = path_from_utf8(name);
  auto s = std::make_unique<state>();
  s->shown_path = dir.path() / where->name;
  s->where = std::move(where);
  auto temp = sys::create_temporary(*s->where, sys::mode_for_new_files());
  if (!temp) return fail(describe("create a file beside", s->shown_path, temp.error()));
  s->temp = std::move(*temp);
  return atomic_file(std::move(s));
}

result<void> atomic_file::write(std::span<const std::uint8_t> data) {
  if (auto written = sys::write_all(sys::file_of(*state_->temp), data); !written) {
    return fail(describe("write", state_->shown_path, written.error()));
  }
  state_->written += data.size();
  return {};
}

result<void> atomic_file::commit() {
  state& s = *state_;
  const auto target = QV_TRY(look(*s.where, s.shown_path, "replace"));
  if (s.user_file) {
    QV_TRY(refuse_unusable_target(target, s.shown_path));
    QV_TRY(refuse_planted(*s.where, target, s.shown_path));
  }
  const bool exists = target.kind != path_kind::nothing;
  // A file the user named is only replaced by complete, durable content: after a crash the old
  // content or the new one is there, never an empty file. (Files named from inside an image are
  // outputs that the same command makes again; they are not synced, as cp does not.)
  const bool durable = s.user_file && exists;
  if (durable) {
    if (auto synced = sys::sync(sys::file_of(*s.temp)); !synced) return fail(describe("write", s.shown_path, synced.error()));
  }
  if (durable && target.links > 1) {
    auto updated = update_in_place(s, target);
    s.temp.reset();
    return updated;
  }
  if (auto placed = sys::put_in_place(*s.temp, *s.where, exists); !placed) {
    return fail(describe("replace", s.shown_path, placed.error()));
  }
  if (durable) sys::sync_directory(*s.where);
  s.temp.reset();
  return {};
}

result<void> write_file_atomic(const fs::path& target, std::span<const std::uint8_t> data) {
  auto file = QV_TRY(atomic_file::create(target));
  QV_TRY(file.write(data));
  return file.commit();
}

result<void> write_file_atomic(const input_file& locked, std::span<const std::uint8_t> data) {
  auto file = QV_TRY(atomic_file::replace(locked));
  QV_TRY(file.write(data));
  return file.commit();
}

void use_named_temporaries(bool named) { sys::use_named_temporaries(named); }

}  // namespace qv
