// The job file unpack writes: read back as pack reads a job file, it gives the job it was written
// from, whatever its paths hold; a value no job file can hold is named.
#include "repack_job_file.h"

#include <gtest/gtest.h>

#include "ini_reader.h"
#include "message_format.h"
#include "messages.h"
#include "pack_job_file.h"

namespace ldr::test {
namespace {

pack_job job_with(const std::string& path) {
  pack_job job;
  job.input_from_ini = true;
  job.in_chip_str = "QV7085";
  job.in_verion_str = "1.32";
  job.in_entry471 = {path + "/ddr.bin", path + "/UsbHead.bin"};
  job.in_loader_entry = {path + "/FlashData.bin", path + "/FlashBoot.bin", path + "/FlashHead.bin"};
  job.in_output = path + "/loader.img";
  job.in_rc4_flag = 0;
  job.in_471_rc4 = 1;
  job.need_create_head = true;
  job.keep_sec_cert = true;
  job.hash_type = "sha512";
  job.in_release_time = "2026-12-18T07:30:00";
  return job;
}

void expect_same_job(const pack_job& read, const pack_job& written) {
  EXPECT_EQ(read.in_chip_str, written.in_chip_str);
  EXPECT_EQ(read.in_verion_str, written.in_verion_str);
  EXPECT_EQ(read.in_entry471, written.in_entry471);
  EXPECT_EQ(read.in_entry472, written.in_entry472);
  EXPECT_EQ(read.in_loader_entry, written.in_loader_entry);
  EXPECT_EQ(read.in_output, written.in_output);
  EXPECT_EQ(read.in_rc4_flag, written.in_rc4_flag);
  EXPECT_EQ(read.in_471_rc4, written.in_471_rc4);
  EXPECT_EQ(read.need_create_head, written.need_create_head);
  EXPECT_EQ(read.keep_sec_cert, written.keep_sec_cert);
  EXPECT_EQ(read.hash_type, written.hash_type);
  EXPECT_EQ(read.in_release_time, written.in_release_time);
}

TEST(RepackJobFile, ReadBackItIsTheJobItWasWrittenFrom) {
  // Directories as a user may name them: percent signs (references in an INI file), the comment
  // and separator characters inside a value, a bracket, characters beyond ASCII, inner blanks.
  for (const std::string dir : {"out", "100%", "%(key)s", "a;b#c", "x = y: z", "[out]", "出力", "my stages", "/abs/dir"}) {
    SCOPED_TRACE(dir);
    const pack_job written = job_with(dir);
    const auto text = job_file_text_of(written, "# first line");
    EXPECT_EQ(text.unwritable, std::nullopt);
    EXPECT_TRUE(text.text.starts_with("# first line\n[CHIP_NAME]\n"));
    const auto ini = ini_reader::parse(text.text);
    ASSERT_TRUE(ini) << ini.error().message;
    const auto read = pack_job_from_ini(*ini);
    ASSERT_TRUE(read) << read.error().message;
    expect_same_job(*read, written);
  }
}

TEST(RepackJobFile, AValueNoJobFileHoldsIsNamed) {
  for (const std::string dir : {" out", "\tout", "two\nlines", "cr\rhere"}) {
    SCOPED_TRACE(escaped(dir));
    const auto text = job_file_text_of(job_with(dir), "# first line");
    EXPECT_EQ(text.unwritable, format_message(msg::REPACK_UNWRITABLE, escaped(dir + "/ddr.bin").c_str()));
  }
}

}  // namespace
}  // namespace ldr::test
