// ldrmux del_cert: cuts the certificate off an image's FlashHead stage.
#include "cert_stage.h"
#include "command.h"
#include "command_checks.h"
#include "loader_file.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

constexpr option_def del_cert_options[] = {
    {"loader", arity::one, "qvloader"},
};
constexpr parser_def del_cert_parser{"ldrmux del_cert", "delete cert from qvloader", false, del_cert_options};

// An image without a certificate is left untouched.
result<void> delete_cert_file(const std::string& loader) {
  auto image = open_image_to_change(loader);
  if (!image) return fail(image.error());
  const file_image source(*image);
  auto edit = plan_cert_delete(source);
  // The result has two layers: an error means the planning failed, while a success holding no edit
  // means there is nothing to cut.
  if (!edit) return fail(edit.error());
  // Even with nothing to cut, the image's checksum decides the outcome, so an image that fails
  // that check does not end in the success message.
  if (!*edit) return check_image_crc(source);
  return replace_with_edit(*image, **edit);
}

}  // namespace

// As in the other image commands here, a failure after parsing is printed on the output stream and
// the status is still finished; the closing success line is what tells the outcomes apart.
command_status run_del_cert(command_args args, command_io io) {
  auto options = parse_options(del_cert_parser, args, io);
  if (!options) return options.error();
  say(io.out, msg::DEL_CERT_START);
  if (auto missing = missing_option_message(*options, {"loader"})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  const std::string loader = *options->value("loader");
  if (auto missing = missing_path_message({loader})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  say(io.out, format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  if (auto deleted = delete_cert_file(loader); !deleted) {
    say(io.out, deleted.error());
    return command_status::finished;
  }
  say(io.out, msg::DEL_CERT_OK);
  return command_status::finished;
}

}  // namespace ldr
