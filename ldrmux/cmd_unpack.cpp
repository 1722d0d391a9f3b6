// ldrmux unpack: writes every stage of a loader image, deciphered, to a file of its own.
#include <filesystem>

#include "cipher.h"
#include "command.h"
#include "command_checks.h"
#include "file_io.h"
#include "image_format.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

namespace fs = std::filesystem;

constexpr option_def unpack_options[] = {
    {"loader", arity::one, "qv loader to extract"},
    {"output", arity::one, "output directory"},
};
constexpr parser_def unpack_parser{"ldrmux unpack", "unpack qv loader", true, unpack_options};

constexpr std::size_t PIECE_SIZE = std::size_t{1} << 20;  // a multiple of the sector size

#ifdef _WIN32
constexpr char DIR_SEPARATOR = '\\';
#else
constexpr char DIR_SEPARATOR = '/';
#endif

// A stage name from the image becomes a file name in the output directory; a name with a
// separator in it could lead elsewhere, so it is not used.
bool is_safe_file_name(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// The stored bytes of a stage; a stage that reaches past the end of the file yields what is there.
std::span<const std::uint8_t> stored_stage(std::span<const std::uint8_t> image, const loader_entry& entry) {
  const std::size_t begin = std::min<std::size_t>(entry.data_offset, image.size());
  const std::size_t end = std::min<std::uint64_t>(std::uint64_t{entry.data_offset} + entry.data_size, image.size());
  return image.subspan(begin, end - begin);
}

// Deciphers a stage a piece at a time into its file: no whole-stage copy.
result<void> write_stage(std::span<const std::uint8_t> stored, stage_cipher cipher, const std::string& path,
                         byte_vector& buffer) {
  auto file = atomic_file::create(path);
  if (!file) return fail(file.error());
  for (std::size_t at = 0; at < stored.size(); at += buffer.size()) {
    const auto piece = stored.subspan(at, std::min(buffer.size(), stored.size() - at));
    const auto plain = std::span(buffer).first(piece.size());
    cipher.apply(piece, plain);
    if (auto written = file->write(plain); !written) return written;
  }
  return file->commit();
}

result<void> unpack_image(std::span<const std::uint8_t> image, const std::string& output_dir, std::ostream& out) {
  if (auto checked = check_image(image); !checked) return checked;
  auto layout = decode_layout(image);
  if (!layout) return fail(layout.error());
  const bool plain_471_472 = layout->header.rc4_471_flag != 0;
  byte_vector buffer(PIECE_SIZE);
  for (const auto& located : layout->entries) {
    const std::string name = decode_name(located.entry.name);
    say(out, format_message(msg::UNPACKING_STAGE, printable(name).c_str()));
    if (!is_safe_file_name(name)) {
      say(out, format_message(msg::UNSAFE_NAME_SKIPPED, printable(name).c_str()));
      continue;
    }
    const auto stored = stored_stage(image, located.entry);
    if (auto written = write_stage(stored, stage_cipher(located.kind, plain_471_472), output_dir + name + ".bin", buffer);
        !written) {
      return written;
    }
  }
  return {};
}

}  // namespace

command_status run_unpack(command_args args, command_io io) {
  auto options = parse_options(unpack_parser, args, io);
  if (!options) return options.error();
  say(io.out, msg::UNPACK_START);
  if (auto missing = missing_option_message(*options, {"loader", "output"})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  const std::string loader = *options->value("loader");
  std::string output = *options->value("output");
  if (auto missing = missing_path_message({loader, output})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  std::error_code ec;
  if (fs::is_directory(loader, ec)) {
    say(io.out, format_message(msg::LOADER_IS_DIRECTORY, loader.c_str()));
    return command_status::finished;
  }
  if (!fs::is_directory(output, ec)) {
    say(io.out, format_message(msg::OUTPUT_NOT_DIRECTORY, output.c_str()));
    return command_status::finished;
  }
  if (output.back() != DIR_SEPARATOR) output += DIR_SEPARATOR;
  say(io.out, format_message(msg::LOADER_LINE, loader.c_str()));
  say(io.out, format_message(msg::OUTPUT_LINE, output.c_str()));

  auto image = mapped_file::open(loader);
  if (!image) {
    say(io.out, image.error());
    return command_status::finished;
  }
  if (auto unpacked = unpack_image(image->bytes(), output, io.out); !unpacked) {
    say(io.out, unpacked.error());
    return command_status::finished;
  }
  say(io.out, msg::UNPACK_OK);
  return command_status::finished;
}

}  // namespace ldr
