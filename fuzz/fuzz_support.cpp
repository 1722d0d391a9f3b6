/*
 * Keeps one temporary directory per process, made on first use, with helpers to write files and to
 * empty it; failures abort through violated().
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace fuzz {

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    // mkdtemp replaces the X characters in place, so `pattern` then holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) violated("cannot create a scratch directory");
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void clear_scratch() {
  // Only the entries go: the directory must stay, since scratch_dir() creates it just once.
  for (const auto& entry : std::filesystem::directory_iterator(scratch_dir())) std::filesystem::remove_all(entry.path());
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  require(static_cast<bool>(file), "cannot write a scratch file");
}

}  // namespace fuzz
