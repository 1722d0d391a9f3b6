#include "unpack_writer.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "checksum.h"
#include "cipher.h"
#include "le_codec.h"
#include "message_format.h"
#include "messages.h"
#include "open_file_limit.h"
#include "page_aligned.h"
#include "quiet_thread.h"

namespace ldr {
namespace {

// One pass keeps every stage file open until the checksum is known. Above this many files (a board's
// image has a handful, but pack allows 513 and a hand-made table 765) the pass would risk the
// process's limit of open files (1024 by default on Linux, less elsewhere, shared with the caller's),
// so the image is read twice instead: once for the checksum, then each stage written and named in
// turn with one file open.
constexpr std::size_t MAX_OPEN_STAGE_FILES = 64;
// Nor is one pass taken when the process's limit leaves fewer files than the stages need beside
// what is open already: the standard streams, the image, the output directory, the module and
// what the caller left open.
constexpr std::uint64_t OTHER_OPEN_FILES = 16;

bool fits_in_one_pass(std::size_t files) {
  if (files > MAX_OPEN_STAGE_FILES) return false;
  const auto limit = qv::open_file_limit();
  return !limit || files + OTHER_OPEN_FILES <= *limit;
}

// A stage file while the image is read: its temporary, the failure that ended it, or none for a
// stage that is skipped.
using pending_file = std::optional<result<atomic_file>>;

std::string writing_stage_step(const unpack_file& file) {
  return "writing stage " + escaped(file.stage_name) + " to " + escaped(*file.file_name);
}

std::size_t named_files(const unpack_plan& plan) {
  return static_cast<std::size_t>(
      std::count_if(plan.files.begin(), plan.files.end(), [](const unpack_file& f) { return f.file_name.has_value(); }));
}

// Unpack reads and writes in pieces smaller than the image layer's: each piece is written into new
// pages of the page cache, and on the measured machine writes of 1 MiB did that 1.5 to 2.5 times
// slower than writes of 128 KiB (a piece that stays in the processor's cache between the cipher and
// the copy into the file). A multiple of the sector size, so that a stage's pieces are whole sectors.
constexpr std::size_t UNPACK_PIECE_SIZE = std::size_t{128} << 10;
static_assert(UNPACK_PIECE_SIZE % SECTOR_SIZE == 0);

// One buffer for the whole run, no larger than the largest read: a small image costs no whole piece.
qv::page_aligned_bytes piece_buffer(std::uint64_t largest_read) {
  return qv::page_aligned_bytes(static_cast<std::size_t>(std::min<std::uint64_t>(largest_read, UNPACK_PIECE_SIZE)));
}

void warn_about_clashes(const unpack_plan& plan, const line_sink& warn) {
  const auto names = stage_names(plan);
  for (const auto& clash : plan.clashes) {
    warn(format_message(msg::NAME_CLASH, clash_entries_text(clash, names).c_str(), escaped(clash.file_name).c_str()));
  }
}

std::vector<pending_file> create_temporaries(const unpack_plan& plan, const qv::output_directory& dir) {
  std::vector<pending_file> pending;
  pending.reserve(plan.files.size());
  for (const auto& file : plan.files) {
    if (file.file_name) {
      pending.emplace_back(atomic_file::create_entry(dir, *file.file_name));
    } else {
      pending.emplace_back();
    }
  }
  return pending;
}

// The part of `piece`, read at `at`, that lies before the stored checksum.
std::span<const std::uint8_t> checksummed_part(std::span<const std::uint8_t> piece, std::uint64_t at,
                                               std::uint64_t body) {
  if (at >= body) return {};
  return piece.first(static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), body - at)));
}

// Whether a stage's stored bytes are its content: then the pass writes them as read, without a
// copy onto themselves.
bool stored_plain(const unpack_plan& plan, stage_kind kind) { return kind != stage_kind::loader && plan.plain_471_472; }

// Writes a piece of a stage into its temporary; a failed write ends that file, not the pass, so that
// the checksum still decides first what the run ends with.
void write_piece(std::span<const std::uint8_t> piece, pending_file& file) {
  if (!*file) return;
  if (auto written = (*file)->write(piece); !written) *file = std::unexpected(std::move(written).error());
}

// The pieces of one pass on their way into the stage files. Where there is a second processor the
// writes run in a thread of their own, a few pieces behind the read, the checksum and the cipher
// of the caller's thread: the pieces go round a ring of buffers, written in the order handed over.
// Otherwise each piece is written as it is handed over. While the pass runs only this writer
// touches the temporaries; finish() returns once every piece handed over is written.
class piece_writer {
 public:
  piece_writer(std::vector<pending_file>& pending, std::uint64_t image_size)
      : pending_(pending),
        piece_size_(static_cast<std::size_t>(std::min<std::uint64_t>(image_size, UNPACK_PIECE_SIZE))) {
    // An image of one piece has nothing to overlap.
    if (image_size > UNPACK_PIECE_SIZE && qv::processor_count() >= 2) {
      try {
        ring_ = qv::page_aligned_bytes(RING_PIECES * piece_size_);
        thread_ = qv::start_quiet_thread([this] { write_handed_over(); });
        return;
      } catch (const std::system_error&) {
        // no thread to be had: the pieces are written here
      }
    }
    ring_ = qv::page_aligned_bytes(piece_size_);
  }
  piece_writer(const piece_writer&) = delete;
  piece_writer& operator=(const piece_writer&) = delete;
  ~piece_writer() { stop(); }

  // The buffer to read the next piece into, of the piece size.
  std::span<std::uint8_t> next_buffer() {
    if (!thread_.joinable()) return ring_;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return handed_ - written_ < RING_PIECES; });
    return slot(handed_);
  }

  // The first `size` bytes of the buffer last given go to the temporary of `file` (none: to no file).
  void hand_over(std::size_t size, std::optional<std::size_t> file) {
    if (!thread_.joinable()) {
      if (file) write_piece(std::span(ring_).first(size), pending_[*file]);
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      handed_over_[handed_ % RING_PIECES] = {size, file};
      ++handed_;
    }
    changed_.notify_all();
  }

  // Waits for the writes of every piece handed over.
  void finish() {
    stop();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  // Four pieces: enough to keep both threads busy, small enough to stay in the processor's cache.
  static constexpr std::size_t RING_PIECES = 4;

  struct handed_piece {
    std::size_t size;
    std::optional<std::size_t> file;
  };

  std::span<std::uint8_t> slot(std::uint64_t piece) {
    return std::span(ring_).subspan(static_cast<std::size_t>(piece % RING_PIECES) * piece_size_, piece_size_);
  }

  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // The writer's thread: writes each piece handed over until told to stop with none left. An
  // exception (memory for a message) is kept for finish(); the pieces after it are only taken.
  void write_handed_over() {
    for (;;) {
      handed_piece piece{};
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || handed_ > written_; });
        if (handed_ == written_) return;
        piece = handed_over_[written_ % RING_PIECES];
      }
      if (piece.file && !failure_) {
        try {
          write_piece(slot(written_).first(piece.size), pending_[*piece.file]);
        } catch (...) {
          failure_ = std::current_exception();
        }
      }
      {
        const std::lock_guard lock(mutex_);
        ++written_;
      }
      changed_.notify_all();
    }
  }

  std::vector<pending_file>& pending_;
  std::size_t piece_size_;
  qv::page_aligned_bytes ring_;
  std::array<handed_piece, RING_PIECES> handed_over_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t handed_ = 0;   // pieces handed over
  std::uint64_t written_ = 0;  // of those, pieces written (read by the writer's thread alone outside the lock)
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once everything it uses is there
};

// Reads one segment a piece at a time, adding it to the checksum and handing a stage's bytes,
// deciphered, to the writer. Pieces start at the segment's start, so a stage's pieces are whole
// sectors but the last.
result<void> pass_segment(const image_reader& image, const unpack_plan& plan, const read_segment& segment,
                          std::uint64_t body, piece_writer& writer, std::uint32_t& crc) {
  std::optional<stage_cipher> cipher;
  if (segment.file && !stored_plain(plan, plan.files[*segment.file].kind)) {
    const unpack_file& file = plan.files[*segment.file];
    cipher.emplace(file.kind, plan.plain_471_472, file.size);
  }
  const std::uint64_t end = segment.range.offset + segment.range.size;
  for (std::uint64_t at = segment.range.offset; at < end;) {
    const auto buffer = writer.next_buffer();
    const auto piece = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at)));
    QV_TRY(image.read_at(at, piece));
    // An empty part is left out: the checksum of no bytes (a null pointer) starts again from zero.
    if (const auto part = checksummed_part(piece, at, body); !part.empty()) crc = do_crc32(part, crc);
    if (segment.file) {
      if (cipher) cipher->apply(piece);
      writer.hand_over(piece.size(), segment.file);
    }
    at += piece.size();
  }
  return {};
}

// Reads the whole image once; the stages are in their temporaries and the checksum is compared.
result<void> read_into_temporaries(const image_reader& image, const unpack_plan& plan,
                                   std::vector<pending_file>& pending) {
  const std::uint64_t body = image.size() - CRC_SIZE;
  std::array<std::uint8_t, CRC_SIZE> stored_bytes{};
  QV_TRY(image.read_at(body, stored_bytes));
  std::uint32_t computed = 0;
  {
    piece_writer writer(pending, image.size());
    for (const auto& segment : read_segments(plan, image.size())) {
      QV_TRY(pass_segment(image, plan, segment, body, writer, computed));
    }
    writer.finish();
  }
  const auto stored = get_le<std::uint32_t>(stored_bytes, 0);
  if (stored != computed) return fail(crc_mismatch_message(stored, computed));
  return {};
}

// Gives the files their names in table order, each after its line; the first failure ends it.
result<void> name_in_table_order(const unpack_plan& plan, std::vector<pending_file>& pending, const line_sink& say) {
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const unpack_file& file = plan.files[i];
    say(format_message(msg::UNPACKING_STAGE, escaped(file.stage_name).c_str()));
    if (!file.file_name) {
      say(format_message(msg::UNSAFE_NAME_SKIPPED, escaped(file.stage_name).c_str()));
      continue;
    }
    auto& temporary = *pending[i];
    if (!temporary) return fail(std::move(temporary).error().within(writing_stage_step(file)));
    QV_TRY_IN(writing_stage_step(file), temporary->commit());
  }
  return {};
}

result<void> write_in_one_pass(const image_reader& image, const unpack_plan& plan, const std::string& checking,
                               const unpack_output& output) {
  auto pending = create_temporaries(plan, output.dir);
  QV_TRY_IN(checking, read_into_temporaries(image, plan, pending));
  warn_about_clashes(plan, output.warn);
  return name_in_table_order(plan, pending, output.say);
}

result<void> write_file(const image_reader& image, const unpack_file& planned, stage_cipher cipher,
                        const qv::output_directory& dir, qv::page_aligned_bytes& buffer) {
  auto file = QV_TRY(atomic_file::create_entry(dir, *planned.file_name));
  for (std::uint64_t at = 0; at < planned.size;) {
    const auto piece =
        std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), planned.size - at)));
    QV_TRY(image.read_at(planned.offset + at, piece));
    cipher.apply(piece);
    QV_TRY(file.write(piece));
    at += piece.size();
  }
  return file.commit();
}

result<void> write_in_two_passes(const image_reader& image, const unpack_plan& plan, const std::string& checking,
                                 const unpack_output& output) {
  QV_TRY_IN(checking, check_image_crc(image));
  warn_about_clashes(plan, output.warn);
  std::uint64_t largest = 0;
  for (const auto& planned : plan.files) largest = std::max(largest, planned.size);
  qv::page_aligned_bytes buffer = piece_buffer(largest);
  for (const auto& planned : plan.files) {
    output.say(format_message(msg::UNPACKING_STAGE, escaped(planned.stage_name).c_str()));
    if (!planned.file_name) {
      output.say(format_message(msg::UNSAFE_NAME_SKIPPED, escaped(planned.stage_name).c_str()));
      continue;
    }
    QV_TRY_IN(writing_stage_step(planned),
              write_file(image, planned, stage_cipher(planned.kind, plan.plain_471_472, planned.size), output.dir, buffer));
  }
  return {};
}

}  // namespace

result<void> write_unpacked(const image_reader& image, const unpack_plan& plan, const std::string& checking,
                            const unpack_output& output) {
  if (!fits_in_one_pass(named_files(plan))) return write_in_two_passes(image, plan, checking, output);
  return write_in_one_pass(image, plan, checking, output);
}

}  // namespace ldr
