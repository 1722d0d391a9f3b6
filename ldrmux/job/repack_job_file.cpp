/*
 * Writes a pack job as INI text and checks that the text packs back into the image it describes.
 * The writing half puts out the sections and keys that pack_job_from_ini reads, and notes a value
 * the format cannot carry instead of stopping at it. The checking half sends the text through the
 * same parser and job reader as a job file, packs the result in memory and compares it with the
 * image.
 */
#include "repack_job_file.h"

#include <algorithm>
#include <vector>

#include "message_format.h"
#include "messages.h"
#include "pack_job_file.h"

namespace ldr {
namespace {

// The order must match the one read_loader_paths reads in, because loader stages are told apart by
// position alone.
constexpr const char* LOADER_KEYS[] = {"FlashData", "FlashBoot", "FlashHead"};

// Writes the lines of a job file, noting the first value that it cannot hold as it is.
class job_writer {
 public:
  explicit job_writer(const std::string& first_line) { text_ = first_line + "\n"; }
  void section(const char* name) { text_ += std::string("[") + name + "]\n"; }
  void key(const std::string& name, const std::string& value) {
    // Only the first such value is kept; its line is still written, so the text stays complete.
    if (!unwritable_ && !holds(value)) unwritable_ = format_message(msg::REPACK_UNWRITABLE, escaped(value).c_str());
    std::string written;
    // The reader turns %% back into one percent sign and fails on a lone one, so "50%" is written
    // as "50%%".
    for (const char c : value) written += c == '%' ? std::string("%%") : std::string(1, c);
    text_ += name + " = " + written + "\n";
  }
  repack_job_text done() && { return {std::move(text_), std::move(unwritable_)}; }

 private:
  // A reader trims blanks around a value and ends it at the line's end.
  static bool holds(const std::string& value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters. A tab inside a value is refused too.
    const bool control = std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // The test for empty comes first, since front() and back() need at least one character.
    return !control && (value.empty() || (!blank(value.front()) && !blank(value.back())));
  }
  std::string text_;
  std::optional<std::string> unwritable_;
};

const char* yes_no(bool value) { return value ? "yes" : "no"; }

void write_paths(job_writer& out, const char* section, const std::vector<std::string>& paths) {
  out.section(section);
  out.key("NUM", std::to_string(paths.size()));
  // Numbered from 1 without gaps, as the reader asks for Path1 up to Path<NUM> and fails on a
  // missing one.
  for (std::size_t i = 0; i < paths.size(); ++i) out.key("Path" + std::to_string(i + 1), paths[i]);
}

}  // namespace

repack_job_text job_file_text_of(const pack_job& job, const std::string& first_line) {
  job_writer out(first_line);
  out.section("CHIP_NAME");
  out.key("NAME", job.in_chip_str);
  // Split at the first dot only, and the reader joins the halves with a dot again: "2.10.3" gives
  // MAJOR 2 and MINOR 10.3.
  const auto point = job.in_verion_str.find('.');
  out.section("VERSION");
  out.key("MAJOR", job.in_verion_str.substr(0, point));
  out.key("MINOR", point == std::string::npos ? "" : job.in_verion_str.substr(point + 1));
  write_paths(out, "CODE471_OPTION", job.in_entry471);
  write_paths(out, "CODE472_OPTION", job.in_entry472);
  out.section("LOADER_OPTION");
  out.key("NUM", std::to_string(job.in_loader_entry.size()));
  for (std::size_t i = 0; i < job.in_loader_entry.size() && i < std::size(LOADER_KEYS); ++i) {
    out.key(LOADER_KEYS[i], job.in_loader_entry[i]);
  }
  out.section("OUTPUT");
  out.key("PATH", job.in_output);
  out.section("FLAG");
  out.key("RC4_OFF", std::to_string(job.in_rc4_flag));  // a job file's 0 writes rc4_flag 0, anything else 1
  out.key("471_RC4_OFF", std::to_string(job.in_471_rc4));
  out.section("SYSTEM");
  out.key("NEWIDB", yes_no(job.need_create_head));
  out.key("KEEPCERT", yes_no(job.keep_sec_cert));
  out.key("HASHTYPE", job.hash_type);
  // Left out when unset, because a present key, even an empty one, would read back as a set
  // release time.
  if (job.in_release_time) out.key("RELEASE_TIME", *job.in_release_time);
  return std::move(out).done();
}

result<std::optional<std::string>> repack_difference(const std::string& text, const job_files& files,
                                                     const image_reader& image) {
  auto ini = ini_reader::parse(text);
  // A syntax error is carried into `job`, so both kinds of reading failure are reported in one
  // place below.
  auto job = ini ? pack_job_from_ini(*ini) : fail(ini.error());
  if (!job) return format_message(msg::INI_EXCEPTION, escaped(job.error().message).c_str());
  const auto rebuilt = pack_in_memory(*job, files);
  if (!rebuilt) return rebuilt.error().message;
  const auto difference = QV_TRY(first_difference(image, *rebuilt));
  if (!difference) return std::nullopt;
  return format_message(msg::REPACK_DIFFERS, static_cast<unsigned long long>(*difference));
}

}  // namespace ldr
