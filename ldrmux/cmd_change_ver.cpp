// ldrmux change_ver: puts a new loader version into an image's header and renews its checksum.
#include "codes.h"
#include "command.h"
#include "command_checks.h"
#include "loader_file.h"
#include "messages.h"
#include "options.h"
#include "report.h"
#include "version_change.h"

namespace ldr {
namespace {

constexpr option_def change_ver_options[] = {
    {"loader", arity::one, "qv loader to change"},
    {"loader_ver", arity::one, "version like as xx.xx"},
};
constexpr parser_def change_ver_parser{"ldrmux change_ver", "change loader version", false, change_ver_options};

// Opens the image, plans the edit against its present content and only then replaces it, so a
// failure in the first two steps returns before replace_with_edit is reached.
result<void> change_loader_version(const std::string& loader, const std::string& ver_text, std::uint32_t code,
                                   std::ostream& out) {
  auto image = open_image_to_change(loader);
  if (!image) return fail(image.error());
  auto plan = plan_version_change(file_image(*image), code);
  if (!plan) return fail(plan.error());
  return replace_with_edit(*image, plan->edit, [&] {
    // The old version is shown as its two low bytes, high one first: 0x0123 is passed as 0x01 and
    // 0x23. The new one is shown as the user typed it.
    say(out, format_message(msg::OLD_NEW_VER, (plan->old_version >> 8) & 0xFFu, plan->old_version & 0xFFu,
                            escaped(ver_text).c_str()));
  });
}

}  // namespace

// Only parse_options can give a status other than finished. Later failures are told by their
// message line on the output stream, so scripts must read that line, not the exit code.
command_status run_change_ver(command_args args, command_io io) {
  auto options = parse_options(change_ver_parser, args, io);
  if (!options) return options.error();
  say(io.out, msg::CHANGE_VER_START);
  if (auto missing = missing_option_message(*options, {"loader", "loader_ver"})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  // Both dereferences rely on the missing-option check above having returned early.
  const std::string loader = *options->value("loader");
  const std::string ver_text = *options->value("loader_ver");
  if (auto missing = missing_path_message({loader})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  const std::int64_t code = convert_loader_ver(ver_text);
  // Compared as a 64-bit value, before the cast to 32 bits below could make an invalid code look
  // like a version.
  if (code == INVALID_CODE) {
    say(io.out, format_message(msg::INVALID_LOADER_VER, escaped(ver_text).c_str()));
    return command_status::finished;
  }
  say(io.out, format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(io.out, format_message(msg::VER_LINE, escaped(ver_text).c_str()));
  if (auto changed = change_loader_version(loader, ver_text, static_cast<std::uint32_t>(code), io.out); !changed) {
    say(io.out, changed.error());
    return command_status::finished;
  }
  say(io.out, msg::CHANGE_VER_OK);
  return command_status::finished;
}

}  // namespace ldr
