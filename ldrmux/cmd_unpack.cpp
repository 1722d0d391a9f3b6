// ldrmux unpack: writes every stage of a loader image, deciphered, to a file of its own.
#include "cipher.h"
#include "command.h"
#include "command_checks.h"
#include "file_io.h"
#include "file_names.h"
#include "image_format.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

constexpr option_def unpack_options[] = {
    {"loader", arity::one, "qv loader to extract"},
    {"output", arity::one, "output directory"},
};
constexpr parser_def unpack_parser{"ldrmux unpack", "unpack qv loader", true, unpack_options};

// The stored range of a stage; a stage that reaches past the end of the file yields what is there.
struct stored_range {
  std::uint64_t offset;
  std::uint64_t size;
};

// Clamps both ends to the file. In an image of 1000 bytes, offset 900 with size 300 gives 100
// bytes from 900; offset 1200 gives an empty range at 1000. The end is added in 64 bits so that it
// cannot wrap, and it is never below the beginning.
stored_range stored_stage(const image_reader& image, const loader_entry& entry) {
  const std::uint64_t begin = std::min<std::uint64_t>(entry.data_offset, image.size());
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{entry.data_offset} + entry.data_size, image.size());
  return {begin, end - begin};
}

// Reads, deciphers and writes a stage a piece at a time: no whole-stage copy. The file is new,
// whatever stood at its name before.
result<void> write_stage(const image_reader& image, stored_range stored, stage_cipher cipher,
                         const qv::output_directory& dir, const std::string& file_name, byte_vector& buffer) {
  auto file = atomic_file::create_entry(dir, file_name);
  if (!file) return fail(file.error());
  for (std::uint64_t at = 0; at < stored.size;) {
    const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stored.size - at)));
    if (auto read = image.read_at(stored.offset + at, piece); !read) return read;
    cipher.apply(piece);
    if (auto written = file->write(piece); !written) return written;
    at += piece.size();
  }
  // Reached only when the whole range is written; a failed read or write returns before the
  // commit.
  return file->commit();
}

result<void> unpack_image(const image_reader& image, const qv::output_directory& dir, std::ostream& out) {
  // Both the check and the decoding must succeed before the first stage file is created.
  if (auto checked = check_image(image); !checked) return checked;
  auto layout = decode_layout(image);
  if (!layout) return fail(layout.error());
  // Any nonzero value means the 471 and 472 stages are stored plain; pack writes 1 for
  // --rc4_471_off.
  const bool plain_471_472 = layout->header.rc4_471_flag != 0;
  byte_vector buffer(IMAGE_PIECE_SIZE);
  for (const auto& located : layout->entries) {
    const std::string name = decode_name(located.entry.name);
    say(out, format_message(msg::UNPACKING_STAGE, escaped(name).c_str()));
    // The name comes from the image and becomes a file name in the output directory, so it must
    // pass the host's rules first. A refused stage is reported and skipped, the others are still
    // unpacked, and the command still ends with UNPACK_OK.
    if (!is_usable_stage_name(name, HOST_NAME_RULES)) {
      say(out, format_message(msg::UNSAFE_NAME_SKIPPED, escaped(name).c_str()));
      continue;
    }
    if (auto written = write_stage(image, stored_stage(image, located.entry), stage_cipher(located.kind, plain_471_472),
                                   dir, name + ".bin", buffer);
        !written) {
      // Unlike a refused name, a failed read or write ends the unpacking; files of earlier stages
      // stay.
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
  // Must precede the two dereferences below, which assume both options have a value.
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
  // The path exists by now, but missing_path_message also accepts directories, so the kind is
  // checked here for the loader and below for the output.
  if (qv::probe_path(path_from_utf8(loader)).kind == qv::path_kind::directory) {
    say(io.out, format_message(msg::LOADER_IS_DIRECTORY, escaped(loader).c_str()));
    return command_status::finished;
  }
  if (qv::probe_path(path_from_utf8(output)).kind != qv::path_kind::directory) {
    say(io.out, format_message(msg::OUTPUT_NOT_DIRECTORY, escaped(output).c_str()));
    return command_status::finished;
  }
  // Changes both the line shown to the user and the path opened below: where the separator is '/',
  // "out" becomes "out/", while "out/" stays as it is.
  if (!ends_with_separator(output, HOST_NAME_RULES)) output += preferred_separator(HOST_NAME_RULES);
  say(io.out, format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(io.out, format_message(msg::OUTPUT_LINE, escaped(output).c_str()));

  auto image = qv::input_file::open(path_from_utf8(loader));
  if (!image) {
    say(io.out, image.error());
    return command_status::finished;
  }
  auto dir = qv::output_directory::open(path_from_utf8(output));
  if (!dir) {
    say(io.out, dir.error());
    return command_status::finished;
  }
  if (auto unpacked = unpack_image(file_image(*image), *dir, io.out); !unpacked) {
    say(io.out, unpacked.error());
    return command_status::finished;
  }
  say(io.out, msg::UNPACK_OK);
  return command_status::finished;
}

}  // namespace ldr
