// ldrmux ins_cert: stores a certificate after the ID block of an image's FlashHead stage.
#include <filesystem>

#include "cert_stage.h"
#include "command.h"
#include "command_checks.h"
#include "loader_file.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

constexpr option_def ins_cert_options[] = {
    {"loader", arity::one, "qvloader"},
    {"cert", arity::one, "CA cert"},
};
constexpr parser_def ins_cert_parser{"ldrmux ins_cert", "insert cert into qvloader", false, ins_cert_options};

result<void> insert_cert_file(const std::string& loader, const std::string& cert_path) {
  auto image = read_image_to_change(loader);
  if (!image) return fail(image.error());
  auto cert = read_file(cert_path);
  if (!cert) return fail(cert.error());
  auto changed = insert_cert(*image, *cert);
  if (!changed) return fail(changed.error());
  return write_file_atomic(loader, *changed);
}

}  // namespace

command_status run_ins_cert(command_args args, command_io io) {
  auto options = parse_options(ins_cert_parser, args, io);
  if (!options) return options.error();
  say(io.out, msg::INS_CERT_START);
  if (auto missing = missing_option_message(*options, {"loader", "cert"})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  const std::string loader = *options->value("loader");
  const std::string cert = *options->value("cert");
  if (auto missing = missing_path_message({loader, cert})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  say(io.out, format_message(msg::LOADER_LINE, loader.c_str()));
  say(io.out, format_message(msg::CERT_LINE, cert.c_str()));
  if (auto inserted = insert_cert_file(loader, cert); !inserted) {
    say(io.out, inserted.error());
    return command_status::finished;
  }
  say(io.out, msg::INS_CERT_OK);
  return command_status::finished;
}

}  // namespace ldr
