// The parts of the file contract that are the same on every platform, built on the platform's
// input_file and atomic_file.
#include "file_io.h"

namespace qv {

namespace fs = std::filesystem;

result<byte_vector> read_file(const input_file& file, std::uint64_t limit) {
  if (file.size() > limit) return fail(shown(file.path()) + " is larger than " + std::to_string(limit) + " bytes");
  byte_vector data(static_cast<std::size_t>(file.size()));
  QV_TRY(file.read_at(0, data));
  return data;
}

result<byte_vector> read_file(const fs::path& path, std::uint64_t limit) {
  return read_file(QV_TRY(input_file::open(path)), limit);
}

result<byte_vector> read_file_prefix(const fs::path& path, std::size_t count) {
  auto file = QV_TRY(input_file::open(path));
  byte_vector data(static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size())));
  data.resize(QV_TRY(file.read(data)));
  return data;
}

result<void> write_file_atomic(const fs::path& target, std::span<const std::uint8_t> data) {
  auto file = QV_TRY(atomic_file::create(target));
  QV_TRY(file.write(data));
  return file.commit();
}

}  // namespace qv
