// ldrmux ins_cert: stores a certificate after the ID block of an image's FlashHead stage.
#include <algorithm>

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

constexpr option_def ins_cert_options[] = {
    {"loader", arity::one, "qvloader"},
    {"cert", arity::one, "CA cert"},
};
constexpr parser_def ins_cert_parser{"ldrmux ins_cert", "insert cert into qvloader", false, ins_cert_options};

struct ins_cert_request {
  std::string loader;
  std::string cert;
};

result<ins_cert_request> read_request(const parsed_options& options) {
  auto loader = QV_TRY(options.required("loader"));  // one at a time, as unpack reads them
  auto cert = QV_TRY(options.required("cert"));
  ins_cert_request request{std::move(loader), std::move(cert)};
  QV_TRY(check_loader(request.loader, loader_use::edit));
  QV_TRY(check_path_exists(request.cert));
  return request;
}

// The certificate is judged by its first bytes and its size before it is read whole.
result<byte_vector> read_cert(const qv::input_file& cert) {
  byte_vector first(static_cast<std::size_t>(std::min<std::uint64_t>(cert.size(), CERT_TAG_SIZE)));
  QV_TRY(cert.read_at(0, first));
  QV_TRY(check_cert(first, cert.size()));
  byte_vector whole(CERT_SIZE);
  QV_TRY(cert.read_at(0, whole));
  return whole;
}

result<void> ins_cert(const parsed_options& options, const line_sink& say, const line_sink& /*warn*/) {
  const auto [loader, cert_path] = QV_TRY(read_request(options));
  say(format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(format_message(msg::CERT_LINE, escaped(cert_path).c_str()));
  const auto image = QV_TRY(open_image_to_change(loader));
  const auto cert_file = QV_TRY(qv::input_file::open(path_from_utf8(cert_path)));
  QV_TRY_IN(checking_step(loader), check_image_tag(file_image(image)));
  // The certificate is judged before the image's checksum.
  const auto cert = QV_TRY_IN("reading the certificate " + escaped(cert_path), read_cert(cert_file));
  return edit_image_file(image, loader, [&](const image_reader& source) -> result<std::optional<image_edit>> {
    return QV_TRY(plan_cert_insert(source, cert));
  });
}

constexpr file_command ins_cert_shape{"ins_cert", ins_cert_parser, msg::INS_CERT_START, ins_cert, msg::INS_CERT_OK};

}  // namespace

const command_row ins_cert_command{"ins_cert", [](command_args args, command_io io) {
                                     return run_file_command(ins_cert_shape, args, io);
                                   }};

}  // namespace ldr
