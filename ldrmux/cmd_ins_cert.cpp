// ldrmux ins_cert: stores a certificate after the ID block of an image's FlashHead stage.
#include <algorithm>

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

// The certificate is judged by its first bytes and its size before it is read whole.
result<byte_vector> read_cert(const qv::input_file& cert) {
  // Takes the smaller of file size and tag size, so a file shorter than the tag is not read past
  // its end; an empty one gives an empty buffer.
  byte_vector first(static_cast<std::size_t>(std::min<std::uint64_t>(cert.size(), CERT_TAG_SIZE)));
  if (auto read = cert.read_at(0, first); !read) return fail(read.error());
  if (auto checked = check_cert(first, cert.size()); !checked) return fail(checked.error());
  // The buffer has the fixed CERT_SIZE whatever the file's size, so check_cert has to come first:
  // it is given the real size to judge.
  byte_vector whole(CERT_SIZE);
  if (auto read = cert.read_at(0, whole); !read) return fail(read.error());
  return whole;
}

// The order of the steps decides which failure the user sees when several apply: opening the
// image, opening the certificate, the image's tag, then the certificate's content.
result<void> insert_cert_file(const std::string& loader, const std::string& cert_path) {
  auto image = open_image_to_change(loader);
  if (!image) return fail(image.error());
  auto cert_file = qv::input_file::open(path_from_utf8(cert_path));
  if (!cert_file) return fail(cert_file.error());
  const file_image source(*image);
  // Checked before the certificate is read, so a file that is no loader image is reported as such
  // even if the certificate is bad as well.
  if (auto tag = check_image_tag(source); !tag) return fail(tag.error());
  auto cert = read_cert(*cert_file);
  if (!cert) return fail(cert.error());
  auto edit = plan_cert_insert(source, *cert);
  if (!edit) return fail(edit.error());
  return replace_with_edit(*image, *edit);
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
  // Both paths are checked together before either is echoed or opened.
  if (auto missing = missing_path_message({loader, cert})) {
    say(io.out, *missing);
    return command_status::finished;
  }
  say(io.out, format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(io.out, format_message(msg::CERT_LINE, escaped(cert).c_str()));
  // The success line below is reached only when the edit was planned and the replacement reported
  // no error.
  if (auto inserted = insert_cert_file(loader, cert); !inserted) {
    say(io.out, inserted.error());
    return command_status::finished;
  }
  say(io.out, msg::INS_CERT_OK);
  return command_status::finished;
}

}  // namespace ldr
