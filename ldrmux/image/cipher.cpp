#include "cipher.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "page_aligned.h"
#include "qv_mod.h"
#include "quiet_thread.h"

namespace ldr {

// The keystream from its start, computed by a thread of its own into a ring of pieces a little
// ahead of the one who takes it; the thread waits while the ring is full and ends when dropped. It
// may compute up to a ring's worth that is never taken.
class keystream_ahead {
 public:
  keystream_ahead() : ring_(RING_SIZE), thread_(qv::start_quiet_thread([this] { compute(); })) {}
  keystream_ahead(const keystream_ahead&) = delete;
  keystream_ahead& operator=(const keystream_ahead&) = delete;
  ~keystream_ahead() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // out = in combined with the next in.size() bytes of the keystream.
  void apply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    for (std::size_t done = 0; done < in.size();) {
      std::size_t at = 0;
      std::size_t count = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return computed_ > taken_; });
        at = static_cast<std::size_t>(taken_ % RING_SIZE);
        count = std::min({static_cast<std::size_t>(computed_ - taken_), in.size() - done, RING_SIZE - at});
      }
      const std::uint8_t* key = ring_.data() + at;
      for (std::size_t k = 0; k < count; ++k) out[done + k] = static_cast<std::uint8_t>(in[done + k] ^ key[k]);
      {
        const std::lock_guard lock(mutex_);
        taken_ += count;
      }
      changed_.notify_all();
      done += count;
    }
  }

 private:
  // Pieces of 256 KiB, four of them: the ring stays in the processor's cache between the two threads.
  static constexpr std::size_t PIECE_SIZE = std::size_t{256} << 10;
  static constexpr std::size_t RING_SIZE = 4 * PIECE_SIZE;

  void compute() {
    qv_rc4_stream stream;
    ::rc4_start(&stream);
    const qv::page_aligned_bytes zeros(PIECE_SIZE);  // enciphered, zeros give the keystream itself
    for (std::uint64_t next = 0;; next += PIECE_SIZE) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || next + PIECE_SIZE - taken_ <= RING_SIZE; });
        if (stopping_) return;
      }
      ::rc4_next(&stream, zeros.data(), ring_.data() + next % RING_SIZE, PIECE_SIZE);
      {
        const std::lock_guard lock(mutex_);
        computed_ = next + PIECE_SIZE;
      }
      changed_.notify_all();
    }
  }

  qv::page_aligned_bytes ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t computed_ = 0;  // keystream bytes in the ring or taken
  std::uint64_t taken_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything it uses is there
};

namespace {

// A second thread pays where there is a second processor and the stage is large.
std::unique_ptr<keystream_ahead> start_keystream_ahead(std::uint64_t stage_size) {
  if (stage_size < KEYSTREAM_AHEAD_FROM || qv::processor_count() < 2) return nullptr;
  try {
    return std::make_unique<keystream_ahead>();
  } catch (const std::system_error&) {
    return nullptr;  // no thread to be had: the keystream is computed in the caller's
  }
}

}  // namespace

std::vector<std::uint8_t> do_rc4(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.size());
  ::rc4(data.data(), out.data(), data.size());
  return out;
}

std::span<std::uint8_t> do_rc4(std::span<std::uint8_t> buffer) {
  ::rc4(buffer.data(), buffer.data(), buffer.size());
  return buffer;
}

void rc4_per_sector(std::span<std::uint8_t> buffer) { stage_cipher(stage_kind::loader, false).apply(buffer); }

stage_cipher::stage_cipher(stage_kind kind, bool plain_471_472, std::uint64_t stage_size)
    : method_(kind == stage_kind::loader ? method::per_sector : plain_471_472 ? method::none : method::whole_stage) {
  if (method_ != method::whole_stage) return;
  ahead_ = start_keystream_ahead(stage_size);
  if (!ahead_) ::rc4_start(&stream_);
}

stage_cipher::stage_cipher(stage_cipher&&) noexcept = default;
stage_cipher& stage_cipher::operator=(stage_cipher&&) noexcept = default;
stage_cipher::~stage_cipher() = default;

void stage_cipher::apply(std::span<std::uint8_t> piece) { apply(piece, piece); }

void stage_cipher::apply(std::span<const std::uint8_t> piece, std::span<std::uint8_t> out) {
  switch (method_) {
    case method::none:
      std::copy(piece.begin(), piece.end(), out.begin());
      break;
    case method::whole_stage:
      if (ahead_) {
        ahead_->apply(piece, out);
      } else {
        ::rc4_next(&stream_, piece.data(), out.data(), piece.size());
      }
      break;
    case method::per_sector: {
      const std::size_t whole = piece.size() / SECTOR_SIZE * SECTOR_SIZE;
      for (std::size_t at = 0; at < whole; at += SECTOR_SIZE) ::rc4(piece.data() + at, out.data() + at, SECTOR_SIZE);
      std::copy(piece.begin() + static_cast<std::ptrdiff_t>(whole), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(whole));
      break;
    }
  }
}

void apply_stage_cipher(stage_kind kind, bool plain_471_472, std::span<std::uint8_t> stage) {
  stage_cipher(kind, plain_471_472).apply(stage);
}

}  // namespace ldr
