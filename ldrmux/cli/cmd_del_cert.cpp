// ldrmux del_cert: cuts the certificate off an image's FlashHead stage.
#include "cert_stage.h"
#include "command.h"
#include "command_checks.h"
#include "file_command.h"
#include "image_edit.h"
#include "message_format.h"
#include "messages.h"
#include "options.h"

namespace ldr {
namespace {

constexpr option_def del_cert_options[] = {
    {"loader", arity::one, "qvloader"},
};
constexpr parser_def del_cert_parser{"ldrmux del_cert", "delete cert from qvloader", false, del_cert_options};

// The loader is checked for editing here, before del_cert prints its path or opens it.
result<std::string> read_loader(const parsed_options& options) {
  std::string loader = QV_TRY(options.required("loader"));
  QV_TRY(check_loader(loader, loader_use::edit));
  return loader;
}

// An image without a certificate is left untouched.
result<void> del_cert(const parsed_options& options, const line_sink& say, const line_sink& /*warn*/) {
  const std::string loader = QV_TRY(read_loader(options));
  say(format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  const auto image = QV_TRY(open_image_to_change(loader));
  // The tag is tested on the opened file before any edit is planned, so a file that is no loader
  // image fails under the checking step's name.
  QV_TRY_IN(checking_step(loader), check_image_tag(file_image(image)));
  // No closing callback is passed, unlike in change_ver, because there is no old value to report.
  return edit_image_file(image, loader, plan_cert_delete);
}

constexpr file_command del_cert_shape{"del_cert", del_cert_parser, msg::DEL_CERT_START, del_cert, msg::DEL_CERT_OK};

}  // namespace

// A capture-free lambda is enough, as del_cert_shape is a constant at namespace scope.
const command_row del_cert_command{"del_cert", [](command_args args, command_io io) {
                                     return run_file_command(del_cert_shape, args, io);
                                   }};

}  // namespace ldr
