// Packing from a job file, end to end: quiet output and the image it writes. (Its one-line failures
// are command-line cases in tests/cli.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child_process.h"
#include "command_runs.h"
#include "image_builder.h"
#include "image_format.h"

namespace ldr::test {
namespace {

class PackFromJobFile : public ::testing::Test {
 protected:
  temp_dir dir;
  int jobs_written = 0;

  void SetUp() override {
    write_bytes(dir / "ddr.bin", pattern(100, 1));
    write_bytes(dir / "usb.bin", pattern(3000, 2));
    write_bytes(dir / "data.bin", pattern(5000, 3));
    write_bytes(dir / "boot.bin", pattern(700, 4));
  }

  // A new job file whose sections are given as text; the stage paths are absolute.
  std::string job(const std::string& loader_section, const std::string& more = "") {
    const std::string d = dir.path().string();
    const std::string text = "[CHIP_NAME]\nNAME = QV7085\n[VERSION]\nMAJOR = 1\nMINOR = 32\n"
                             "[CODE471_OPTION]\nNUM = 1\nPath1 = " + d + "/ddr.bin\n" +
                             "[CODE472_OPTION]\nNUM = 1\nPath1 = " + d + "/usb.bin\n" + loader_section +
                             "[OUTPUT]\nPATH = " + d + "/out.img\n" + more;
    const fs::path path = dir / ("BUILD" + std::to_string(++jobs_written) + ".INI");
    write_bytes(path, byte_vector(text.begin(), text.end()));
    return path.string();
  }
  std::string loaders(const std::string& num, const std::string& keys) {
    return "[LOADER_OPTION]\nNUM = " + num + "\n" + keys;
  }
  std::string data_and_boot() {
    return "FlashData = " + (dir / "data.bin").string() + "\nFlashBoot = " + (dir / "boot.bin").string() + "\n";
  }
  std::vector<std::string> loader_names() {
    const auto layout = decode_layout(read_bytes(dir / "out.img")).value();
    std::vector<std::string> names;
    for (const auto& e : layout.entries) names.push_back(decode_name(e.entry.name));
    return names;
  }
};

TEST_F(PackFromJobFile, PacksQuietlyWhatTheOptionsWouldPack) {
  const auto result = run({job(loaders("2", data_and_boot()))});
  ASSERT_EQ(result.lines().size(), 1u) << result.out;
  EXPECT_TRUE(result.lines()[0].starts_with("pack loader ok.(out.img)(")) << result.out;

  const auto from_file = read_bytes(dir / "out.img");
  run({"--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", (dir / "ddr.bin").string(), "--entry_472",
       (dir / "usb.bin").string(), "--entry_loader", (dir / "data.bin").string(), (dir / "boot.bin").string(),
       "--rc4_off", "--output", (dir / "options.img").string()});
  auto from_options = read_bytes(dir / "options.img");
  // Only the release time may differ: compare with it copied over and the checksum renewed.
  std::copy(from_file.begin() + 14, from_file.begin() + 21, from_options.begin() + 14);
  renew_crc(from_options);
  EXPECT_EQ(from_file, from_options);
  EXPECT_EQ(from_file[44], 1) << "a job file keeps rc4_flag 1 unless RC4_OFF says 0 or false";
}

TEST_F(PackFromJobFile, LoaderStagesTakenByPresence) {
  struct loader_case {
    const char* name;
    std::string section;
    std::vector<std::string> names;
    const char* tag;
  };
  const loader_case cases[] = {
      {"NUM 0 reads no loader stage", loaders("0", data_and_boot()), {"ddr", "usb"}, "BOOT"},
      {"FlashBoot alone is packed as FlashData", loaders("5", "FlashBoot = " + (dir / "boot.bin").string() + "\n"),
       {"ddr", "usb", "FlashData"}, "BOOT"},
      {"a negative NUM reads them too", loaders("-1", data_and_boot()), {"ddr", "usb", "FlashData", "FlashBoot"}, "BOOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run({job(c.section)});
    ASSERT_TRUE(result.out.starts_with("pack loader ok.")) << result.out;
    EXPECT_EQ(loader_names(), c.names);
    const auto image = read_bytes(dir / "out.img");
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), c.tag);
  }
}

TEST_F(PackFromJobFile, SystemSectionCreatesHeadsWithItsHashType) {
  const auto result = run({job(loaders("1", data_and_boot()), "[SYSTEM]\nNEWIDB = Yes\nKEEPCERT = on\nHASHTYPE = SHA512\n")});
  ASSERT_EQ(result.lines().size(), 1u) << result.out;
  const auto usb_head = read_bytes(dir / "UsbHead.bin");
  EXPECT_EQ(u32_at(usb_head, 12), 2u);               // SHA-512
  EXPECT_EQ(u32_at(usb_head, 120), (4u << 16) + 8);  // a certificate's sectors kept free
  EXPECT_EQ(loader_names(), (std::vector<std::string>{"UsbHead", "ddr", "usb", "FlashData", "FlashBoot", "FlashHead"}));
}

// Stage paths in a job file are relative to the working directory: a stage that is not found says
// which directory that was, on standard error, while the message line stays as scripts read it.
TEST_F(PackFromJobFile, AStageNotFoundNamesTheDirectoryOfRelativePaths) {
  const auto result = run({job(loaders("1", "FlashData = nothing.bin\n"))});
  EXPECT_EQ(result.status, command_status::failed);
  EXPECT_EQ(result.lines(), std::vector<std::string>{"nothing.bin is not existed"});
  EXPECT_NE(result.err.find("relative paths taken from " + fs::current_path().string()), std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(dir / "out.img"));
}

// A job file that cannot be read fails as an empty one does, the line scripts know, and says why
// on standard error. A closed file is read as the user nobody (a forked child when run as root).
TEST_F(PackFromJobFile, AJobFileThatCannotBeReadSaysWhyOnStandardError) {
  fs::permissions(dir.path(), fs::perms(0755));
  const std::string fifo = (dir / "fifo.ini").string();
  const std::string device = (dir / "device.ini").string();
  const std::string closed = (dir / "closed.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("/dev/null", device);
  job(loaders("1", data_and_boot()));
  fs::rename(dir / "BUILD1.INI", closed);
  fs::permissions(closed, fs::perms::none);
  const struct {
    std::string job_file;
    std::string reason;
  } cases[] = {
      {fifo, fifo + " is not a regular file"},
      {device, device + " is not a regular file"},
      {closed, "cannot open " + closed + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job_file);
    const std::string seen = qv::test::run_in_child(
        [&] {
          const auto result = run({c.job_file});
          return (result.lines().empty() ? std::string() : result.lines().back()) + "\n" + result.err;
        },
        {.unprivileged = true, .timeout_seconds = 20});
    EXPECT_EQ(seen, "read ini exception,no section [CHIP_NAME]!\nldrmux pack: while reading the job file " + c.job_file +
                        ": " + c.reason + "\n");
  }
}

}  // namespace
}  // namespace ldr::test
