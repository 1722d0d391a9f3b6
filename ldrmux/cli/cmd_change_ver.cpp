// ldrmux change_ver: puts a new loader version into an image's header and renews its checksum.
#include "codes.h"
#include "command.h"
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
constexpr const char* change_ver_needed[] = {"loader", "loader_ver"};
constexpr const char* change_ver_inputs[] = {"loader"};

result<void> change_ver(const parsed_options& options, const line_sink& say, const line_sink& /*warn*/) {
  const std::string loader = *options.value("loader");
  const std::string ver_text = *options.value("loader_ver");
  const std::uint32_t code = QV_TRY(loader_version_code(ver_text));
  say(format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(format_message(msg::VER_LINE, escaped(ver_text).c_str()));
  const auto image = QV_TRY(open_image_to_change(loader));
  QV_TRY_IN(checking_step(loader), check_image_tag(file_image(image)));
  std::uint32_t old_version = 0;
  const auto plan = [&](const image_reader& source) -> result<std::optional<image_edit>> {
    auto planned = QV_TRY(plan_version_change(source, code));
    old_version = planned.old_version;
    return std::move(planned.edit);
  };
  return edit_image_file(image, loader, plan, [&] {
    say(format_message(msg::OLD_NEW_VER, (old_version >> 8) & 0xFFu, old_version & 0xFFu, escaped(ver_text).c_str()));
  });
}

}  // namespace

const command_row change_ver_command{"change_ver", nullptr,          &change_ver_parser, msg::CHANGE_VER_START,
                                     change_ver_needed, change_ver_inputs, change_ver,   msg::CHANGE_VER_OK};

}  // namespace ldr
