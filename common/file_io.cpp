// The parts of the file contract that are the same on every platform, built on the platform's
// input_file and atomic_file.
#include "file_io.h"

namespace qv {

namespace fs = std::filesystem;

result<byte_vector> read_file(const input_file& file, std::uint64_t limit) {
  if (file.size() > limit) return fail(shown(file.path()) + " is larger than " + std::to_string(limit) + " bytes");
  byte_vector data(static_cast<std::size_t>(file.size()));
  if (auto read = file.read_at(0, data); !read) return fail(read.error());
  return data;
}

result<byte_vector> read_file(const fs::path& path, std::uint64_t limit) {
  auto file = input_file::open(path);
  if (!file) return fail(file.error());
  return read_file(*file, limit);
}

result<byte_vector> read_file_prefix(const fs::path& path, std::size_t count) {
  auto file = input_file::open(path);
  if (!file) return fail(file.error());
  byte_vector data(static_cast<std::size_t>(std::min<std::uint64_t>(count, file->size())));
  auto got = file->read(data);
  if (!got) return fail(got.error());
  data.resize(*got);
  return data;
}

result<void> write_file_atomic(const fs::path& target, std::span<const std::uint8_t> data) {
  auto file = atomic_file::create(target);
  if (!file) return fail(file.error());
  if (auto written = file->write(data); !written) return written;
  return file->commit();
}

}  // namespace qv
