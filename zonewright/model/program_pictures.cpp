/*
 * Reads picture files into memory as raw bytes and gives nullopt when a read fails; nothing here
 * decodes an image.
 */
#include "program_pictures.h"

namespace zonewright {
namespace {

bool IsRegularFile(const std::filesystem::path& path) {
  return qv::probe_path(path).kind == qv::path_kind::regular;
}

std::optional<qv::byte_vector> ReadPicture(const std::filesystem::path& path) {
  auto bytes = qv::read_file(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::optional<qv::byte_vector> ReadToolPicture(const std::filesystem::path& relative,
                                               const std::filesystem::path& program_dir) {
  // A regular file here settles the search: if reading it then fails, the result is nullopt and
  // the one under program_dir is not tried.
  if (IsRegularFile(relative)) return ReadPicture(relative);
  const std::filesystem::path beside_program = program_dir / relative;
  if (IsRegularFile(beside_program)) return ReadPicture(beside_program);
  return std::nullopt;
}

std::optional<qv::byte_vector> ReadWindowIcon(const std::filesystem::path& program_dir) {
  return ReadPicture(program_dir / "icon" / "main.ico");
}

}  // namespace zonewright
