// ldrmux change_ver: puts a new loader version into an image's header and renews its checksum.
#include "codes.h"
#include "command.h"
#include "command_checks.h"
#include "file_command.h"
#include "image_edit.h"
#include "message_format.h"
#include "messages.h"
#include "options.h"
#include "version_change.h"

namespace ldr {
namespace {

constexpr option_def change_ver_options[] = {
    {"loader", arity::one, "qv loader to change"},
    {"loader_ver", arity::one, "version like as xx.xx"},
};
constexpr parser_def change_ver_parser{"ldrmux change_ver", "change loader version", false, change_ver_options};

struct change_ver_request {
  std::string loader;
  std::string version;
};

// Both options are fetched before the loader is checked, so a missing loader_ver is reported ahead
// of a problem with the loader's path.
result<change_ver_request> read_request(const parsed_options& options) {
  auto loader = QV_TRY(options.required("loader"));  // one at a time, as unpack reads them
  auto version = QV_TRY(options.required("loader_ver"));
  change_ver_request request{std::move(loader), std::move(version)};
  QV_TRY(check_loader(request.loader, loader_use::edit));
  return request;
}

result<void> change_ver(const parsed_options& options, const line_sink& say, const line_sink& /*warn*/) {
  const auto [loader, ver_text] = QV_TRY(read_request(options));
  // The version text is converted before the image is opened, so a malformed version fails without
  // touching the file.
  const std::uint32_t code = QV_TRY(loader_version_code(ver_text));
  say(format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(format_message(msg::VER_LINE, escaped(ver_text).c_str()));
  const auto image = QV_TRY(open_image_to_change(loader));
  QV_TRY_IN(checking_step(loader), check_image_tag(file_image(image)));
  // Shared by the two lambdas below: the plan stores the version it found, and the closing
  // callback prints it. The callback must therefore run after a successful plan, or it would
  // report 0.
  std::uint32_t old_version = 0;
  const auto plan = [&](const image_reader& source) -> result<std::optional<image_edit>> {
    auto planned = QV_TRY(plan_version_change(source, code));
    old_version = planned.old_version;
    return std::move(planned.edit);
  };
  return edit_image_file(image, loader, plan, [&] {
    // The old version holds its major part in bits 8 to 15 and its minor part in bits 0 to 7, so
    // 0x0205 gives 2 and 5. The new version is echoed as the user typed it, escaped.
    say(format_message(msg::OLD_NEW_VER, (old_version >> 8) & 0xFFu, old_version & 0xFFu, escaped(ver_text).c_str()));
  });
}

constexpr file_command change_ver_shape{"change_ver", change_ver_parser, msg::CHANGE_VER_START, change_ver,
                                        msg::CHANGE_VER_OK};

}  // namespace

// The lambda binds the shape, since a row's handler receives only the arguments and the streams.
const command_row change_ver_command{"change_ver", [](command_args args, command_io io) {
                                       return run_file_command(change_ver_shape, args, io);
                                     }};

}  // namespace ldr
