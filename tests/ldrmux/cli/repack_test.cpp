// unpack --repack_job: the job it writes packs the unpacked stages back into the same bytes for
// every kind of image pack makes, and an image that no pack gives is named with its reason.
#include <gtest/gtest.h>

#include <functional>

#include "command_runs.h"
#include "image_format.h"
#include "laid_out_image.h"
#include "le_codec.h"
#include "message_format.h"
#include "messages.h"
#include "working_directory.h"

namespace ldr::test {
namespace {

// Packs an image, unpacks it with --repack_job, runs the job file this writes and compares the new
// image with the first one byte for byte. The fixture supplies the stage files and the shared
// command lines, with the unpacked files kept apart in out. For an image that pack could have
// made, unpack reports the job as identical. For images altered by hand it still writes the stages
// and the job, but ends with a reason and a failed status. Such images need their checksum renewed
// after the change, before they are unpacked.
byte_vector text_bytes(const std::string& text) { return byte_vector(text.begin(), text.end()); }

class Repack : public ::testing::Test {
 protected:
  temp_dir dir;
  // This and the next two paths are built from dir and must stay declared after it.
  fs::path image = dir / "loader.img";
  // Unpacked stages go here because they can have the names of the input files, ddr.bin for one,
  // and would replace them in dir.
  fs::path out = dir / "out";
  fs::path job = dir / "out" / "loader.ini";

  void SetUp() override {
    fs::create_directory(out);
    write_bytes(dir / "ddr.bin", pattern(100, 1));
    write_bytes(dir / "usbplug.bin", pattern(3000, 2));
    write_bytes(dir / "data.bin", pattern(3000, 3));
    write_bytes(dir / "boot.bin", pattern(1000, 4));
    write_bytes(dir / "head.bin", pattern(2048, 5));
    byte_vector signed_stage = pattern(600, 6);
    // A loader stage that begins with this mark makes pack set the sign flag.
    std::copy_n("RSAK", 4, signed_stage.begin());
    write_bytes(dir / "signed.bin", signed_stage);
    byte_vector cert = pattern(2048, 7);
    std::copy_n("QVPK", 4, cert.begin());
    write_bytes(dir / "cert.bin", cert);
  }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  // The shared arguments go in front, so a test names only its stages and flags. The image path is
  // the same for every call, and each pack replaces the one before.
  run_result pack(std::vector<std::string> args) {
    args.insert(args.begin(), {"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--output", image.string()});
    return run(args);
  }
  // The output directory must exist by now; tests that empty it create it again first.
  run_result unpack_with_job() {
    return run({"unpack", "--loader", image.string(), "--output", out.string(), "--repack_job", job.string()});
  }
  // The temporary string behind c_str() lives to the end of the full expression, long enough for
  // format_message to build its result.
  std::string identical() const { return format_message(msg::REPACK_IDENTICAL, job.string().c_str()); }
  std::string not_identical(const std::string& reason) const {
    return format_message(msg::REPACK_NOT_IDENTICAL, job.string().c_str(), reason.c_str());
  }
};

// Every kind of image pack makes, and what the other commands leave of one, comes back byte for
// byte from the job unpack writes.
TEST_F(Repack, TheJobPacksEveryKindOfPackedImageIntoTheSameBytes) {
  const std::string d = dir.path().string();
  // The text in loaders continues [LOADER_OPTION] and has to bring its own NUM line. The text in
  // system comes after the [FLAG] keys, so it has to open its own section or its keys would count
  // as flags.
  const auto job_file = [&](const std::string& loaders, const std::string& system) {
    write_bytes(dir / "build.ini",
                text_bytes("[CHIP_NAME]\nNAME = QVru\n[VERSION]\nMAJOR = 3\nMINOR = 7\n[CODE471_OPTION]\nNUM = 1\nPath1 = " +
                           d + "/ddr.bin\n[CODE472_OPTION]\nNUM = 1\nPath1 = " + d + "/usbplug.bin\n[LOADER_OPTION]\n" +
                           loaders + "[OUTPUT]\nPATH = " + image.string() + "\n[FLAG]\nRC4_OFF = true\n" + system));
    // A single argument that ends in .ini is taken as a job file, with no command word before it.
    return run({at("build.ini")});
  };
  const struct {
    const char* name;
    // A function rather than a finished image, because all cases write to the same path and each
    // must be made just before it is unpacked.
    std::function<run_result()> make;
  } images[] = {
      {"one loader stage", [&] { return pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin")}); }},
      {"two loader stages, a 472 stage",
       [&] {
         return pack({"--entry_471", at("ddr.bin"), "--entry_472", at("usbplug.bin"), "--entry_loader", at("data.bin"),
                      at("boot.bin")});
       }},
      {"three loader stages, two 471 stages",
       [&] {
         return pack({"--entry_471", at("ddr.bin"), at("usbplug.bin"), "--entry_loader", at("data.bin"), at("boot.bin"),
                      at("head.bin")});
       }},
      {"both cipher flags",
       [&] {
         return pack({"--entry_471", at("ddr.bin"), "--entry_472", at("usbplug.bin"), "--entry_loader", at("data.bin"),
                      "--rc4_off", "--rc4_471_off"});
       }},
      {"a signed loader stage", [&] { return pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("signed.bin")}); }},
      {"created ID blocks, SHA-256",
       [&] {
         return pack({"--entry_471", at("ddr.bin"), "--entry_472", at("usbplug.bin"), "--entry_loader", at("data.bin"),
                      at("boot.bin"), "--create_head"});
       }},
      {"created ID blocks, SHA-512, a kept certificate",
       [&] {
         return pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin"), at("boot.bin"), "--create_head",
                      "--hash_type", "sha512", "--keep_cert"});
       }},
      {"one loader stage with a created head, SHA-512",
       [&] {
         return pack({"--entry_471", at("ddr.bin"), "--entry_472", at("usbplug.bin"), "--entry_loader", at("data.bin"),
                      "--create_head", "--hash_type", "sha512"});
       }},
      {"one loader stage with a created head, a kept certificate",
       [&] { return pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin"), "--create_head", "--keep_cert"}); }},
      {"after ins_cert",
       [&] {
         pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin"), at("boot.bin"), "--create_head", "--keep_cert"});
         // The certificate goes into the image just packed, so the job is written for the changed
         // file and not for what pack gave.
         return run({"ins_cert", "--loader", image.string(), "--cert", at("cert.bin")});
       }},
      {"after change_ver",
       [&] {
         pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin")});
         // The minor number 255 fills the low byte: 2 * 256 + 255 = 0x2FF.
         return run({"change_ver", "--loader", image.string(), "--loader_ver", "2.255"});
       }},
      {"from a job file, no loader stage", [&] { return job_file("NUM = 0\n", ""); }},
      {"from a job file, ID blocks",
       [&] {
         return job_file("NUM = 2\nFlashData = " + d + "/data.bin\nFlashBoot = " + d + "/boot.bin\n",
                         "[SYSTEM]\nNEWIDB = yes\nHASHTYPE = SHA512\nRELEASE_TIME = 2031-07-04T12:00:00\n");
       }},
  };
  for (const auto& made : images) {
    SCOPED_TRACE(made.name);
    // Emptied for each case, so that no stage, job or image of the case before can stand in for
    // one that was not written.
    fs::remove_all(out);
    fs::create_directory(out);
    ASSERT_EQ(made.make().status, command_status::finished);
    const auto unpacked = unpack_with_job();
    const auto lines = unpacked.lines();
    ASSERT_GE(lines.size(), 2u) << unpacked.out;
    // The verdict on the job is the last line but one; the line that ends a good unpack still
    // follows it.
    EXPECT_EQ(lines[lines.size() - 2], identical());
    EXPECT_EQ(lines.back(), msg::UNPACK_OK);
    EXPECT_EQ(unpacked.status, command_status::finished);
    const auto packed = run({job.string()});
    ASSERT_EQ(packed.status, command_status::finished) << packed.out;
    // The whole file is compared, release time and checksum included. The job therefore has to
    // carry the release time: one taken from the clock at the second pack could differ.
    EXPECT_EQ(read_bytes(out / "loader.img"), read_bytes(image));
  }
}

// Paths in the job are those unpack wrote, so a job from relative paths packs from the same
// working directory; a percent sign in them is written so that no INI reader takes it for a reference.
TEST_F(Repack, RelativePathsAndPercentSignsPackFromTheSameWorkingDirectory) {
  // The relative paths below, in the arguments and in the job, are taken from dir while this
  // object lives.
  const qv::test::WorkingDirectory here(dir.path());
  fs::create_directory(dir / "100%");
  pack({"--entry_471", "ddr.bin", "--entry_loader", "data.bin", "boot.bin", "--create_head"});
  const auto unpacked = run({"unpack", "--loader", "loader.img", "--output", "100%", "--repack_job", "100%/job.ini"});
  ASSERT_EQ(unpacked.status, command_status::finished) << unpacked.out;
  const auto text = read_bytes(dir / "100%" / "job.ini");
  const std::string job_text(text.begin(), text.end());
  EXPECT_TRUE(job_text.starts_with("# ldrmux repack job of loader.img (crc32 0x")) << job_text;
  // The directory is called 100% and the job writes it as 100%%. Reading the job turns the pair
  // back into one sign, or the run below would not find its stages.
  EXPECT_NE(job_text.find("\nPath1 = 100%%/ddr.bin\n"), std::string::npos) << job_text;
  EXPECT_NE(job_text.find("\nPATH = 100%%/loader.img\n"), std::string::npos) << job_text;
  ASSERT_EQ(run({"100%/job.ini"}).status, command_status::finished);
  EXPECT_EQ(read_bytes(dir / "100%" / "loader.img"), read_bytes(image));
}

// The job lists what pack reads, in the order a job file is read; ID blocks pack created are
// created again.
TEST_F(Repack, TheJobNamesTheStagesAndTheHeaderAsAJobFileDoes) {
  const qv::test::WorkingDirectory here(dir.path());
  pack({"--entry_471", "ddr.bin", "--entry_472", "usbplug.bin", "--entry_loader", "data.bin", "--create_head",
        "--keep_cert", "--hash_type", "sha512", "--rc4_471_off", "--release_time", "2026-12-18T07:30:05"});
  const auto unpacked = run({"unpack", "--loader", "loader.img", "--output", "out", "--repack_job", "out/job.ini"});
  ASSERT_EQ(unpacked.status, command_status::finished) << unpacked.out;
  // The last four bytes of the image are its checksum, which the first line of the job quotes.
  const auto image_bytes = read_bytes(image);
  const auto text = read_bytes(dir / "out" / "job.ini");
  // The text is compared whole, so the order of sections and the spelling of keys are fixed too.
  // The image also holds the two created heads, yet the job lists only ddr, usbplug and FlashData:
  // NEWIDB, KEEPCERT and HASHTYPE have the heads made again, and naming them as stages would pack
  // them twice.
  EXPECT_EQ(std::string(text.begin(), text.end()),
            format_message("# ldrmux repack job of loader.img (crc32 0x%08x); an older ldrmux ignores RELEASE_TIME\n",
                           u32_at(image_bytes, image_bytes.size() - 4)) +
                "[CHIP_NAME]\nNAME = QV7085\n[VERSION]\nMAJOR = 1\nMINOR = 32\n"
                "[CODE471_OPTION]\nNUM = 1\nPath1 = out/ddr.bin\n[CODE472_OPTION]\nNUM = 1\nPath1 = out/usbplug.bin\n"
                "[LOADER_OPTION]\nNUM = 1\nFlashData = out/FlashData.bin\n[OUTPUT]\nPATH = out/loader.img\n"
                "[FLAG]\nRC4_OFF = 0\n471_RC4_OFF = 1\n"
                "[SYSTEM]\nNEWIDB = yes\nKEEPCERT = yes\nHASHTYPE = sha512\nRELEASE_TIME = 2026-12-18T07:30:05\n");
}

// ID blocks pack created are created again by the job, so that a stage swapped in before the
// pack gets its digests; blocks that a pack of the stages would not give are kept as stages.
TEST_F(Repack, CreatedIdBlocksAreCreatedAgainAndOthersKept) {
  // Two files are given; the created head becomes the third loader stage, FlashHead.
  const std::vector<std::string> three_loaders{"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin"),
                                               at("boot.bin"), "--create_head"};
  pack(three_loaders);
  ASSERT_EQ(unpack_with_job().lines().end()[-2], identical());
  const auto text = read_bytes(job);
  EXPECT_NE(std::string(text.begin(), text.end()).find("\nNEWIDB = yes\n"), std::string::npos);
  // The old stage had 1000 bytes, filled up to 2048, so both size and content change. A head kept
  // from the first image would no longer describe it.
  write_bytes(out / "FlashBoot.bin", pattern(4096, 9));  // a new FlashBoot from the vendor
  ASSERT_EQ(run({job.string()}).status, command_status::finished);
  // The info command checks the new image, and its last line holds the verdict.
  const auto checked = run({"info", "--loader", (out / "loader.img").string()});
  EXPECT_EQ(checked.lines().back(), msg::INFO_OK) << checked.out;

  // After ins_cert the FlashHead stage holds more than a created block: it is packed as a stage.
  fs::remove_all(out);
  fs::create_directory(out);
  pack(three_loaders);
  ASSERT_EQ(run({"ins_cert", "--loader", image.string(), "--cert", at("cert.bin")}).status, command_status::finished);
  ASSERT_EQ(unpack_with_job().lines().end()[-2], identical());
  const auto kept = read_bytes(job);
  const std::string kept_text(kept.begin(), kept.end());
  EXPECT_NE(kept_text.find("\nNEWIDB = no\n"), std::string::npos);
  // With NEWIDB = no nothing creates the head again, so the job has to name the unpacked file, or
  // the certificate in it would be lost.
  EXPECT_NE(kept_text.find("\nFlashHead = " + (out / "FlashHead.bin").string() + "\n"), std::string::npos);
}

// Unpacked into the image's own directory, the job's output takes another name than the image's.
TEST_F(Repack, TheJobNeverPacksOverTheImageItRead) {
  pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin")});
  const auto original = read_bytes(image);
  const fs::path job_here = dir / "loader.ini";
  // Unpacking into dir also replaces the input ddr.bin with its zero-filled copy. That packs to
  // the same bytes, since pack fills the stage in any case.
  const auto unpacked = run({"unpack", "--loader", image.string(), "--output", dir.path().string(), "--repack_job",
                             job_here.string()});
  EXPECT_EQ(unpacked.status, command_status::finished) << unpacked.out;
  ASSERT_EQ(run({job_here.string()}).status, command_status::finished);
  EXPECT_EQ(read_bytes(image), original);
  // The job's output would be loader.img, the image itself, so .repacked is added to the name.
  EXPECT_EQ(read_bytes(dir / "loader.img.repacked"), original);

  // Nor over the job: an image named like it gets another name.
  fs::copy_file(image, dir / "x.ini");
  // The output is named after the image, so here it would be out/x.ini, the very path of the job.
  // Without another name the pack would replace the job it is reading.
  const fs::path job_alike = out / "x.ini";
  const auto alike = run({"unpack", "--loader", (dir / "x.ini").string(), "--output", out.string(), "--repack_job",
                          job_alike.string()});
  EXPECT_EQ(alike.status, command_status::finished) << alike.out;
  ASSERT_EQ(run({job_alike.string()}).status, command_status::finished);
  EXPECT_EQ(read_bytes(out / "x.ini.repacked"), original);
}

// A job that ldrmux would not take for a job file, or that would replace the image, is refused
// before any stage is written.
TEST_F(Repack, AJobPathThatCannotServeIsRefusedBeforeAnythingIsWritten) {
  pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin")});
  // The ending in capitals counts as that of a job file, so this path gets past the check of the
  // name and is refused for being the image itself.
  fs::copy_file(image, dir / "loader.INI");
  fs::create_directory(dir / "a-directory.ini");
  // The ending must come last: job.ini.bak contains .ini and is still refused. An empty message
  // means that only the number of lines and the status are checked.
  const struct {
    std::string loader, job, message;
  } cases[] = {
      {image.string(), (out / "job.txt").string(), format_message(msg::REPACK_JOB_NOT_INI, (out / "job.txt").c_str())},
      {image.string(), (out / "job.ini.bak").string(),
       format_message(msg::REPACK_JOB_NOT_INI, (out / "job.ini.bak").c_str())},
      {at("loader.INI"), at("loader.INI"), format_message(msg::REPACK_JOB_IS_LOADER, at("loader.INI").c_str())},
      {image.string(), (dir / "missing" / "job.ini").string(), ""},  // the output check's own message
      {image.string(), at("a-directory.ini"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const auto loader_before = read_bytes(c.loader);
    const auto result = run({"unpack", "--loader", c.loader, "--output", out.string(), "--repack_job", c.job});
    if (!c.message.empty()) {
      EXPECT_EQ(result.lines().back(), c.message);
    }
    EXPECT_EQ(result.lines().size(), 2u) << "the start line and the refusal: " << result.out;
    EXPECT_EQ(result.status, command_status::failed);
    // An empty directory shows that the job path is checked before the first stage is written.
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(read_bytes(c.loader), loader_before);
  }
}

// The fields of a packed image changed by hand, each to what no pack writes.
void set_name(byte_vector& image, std::size_t entry, const std::u16string& name) {
  // Runs over all the units of the field and writes zeros after the new name, so nothing of a
  // longer old name is left. A name longer than the field is cut off.
  for (std::size_t i = 0; i < NAME_UNITS; ++i) {
    // Entries are counted through all the tables, 471 and 472 stages before loaders. The name of
    // entry 2 begins at 102 + 2 * 57 + 5 = 221.
    put_le<std::uint16_t>(image, HEAD_SIZE + ENTRY_SIZE * entry + 5 + 2 * i, i < name.size() ? name[i] : 0);
  }
}
// For entry 3, FlashBoot in the images below, this is 102 + 3 * 57 + 45 = 318.
std::size_t data_offset_field(std::size_t entry) { return HEAD_SIZE + ENTRY_SIZE * entry + 45; }

// Images that no pack gives: each is unpacked with its job, which ends with the first reason.
TEST_F(Repack, AnImageNoPackGivesIsNamedWithItsReason) {
  // 471 ddr, 472 usbplug, loaders FlashData and FlashBoot; the data starts at 102 + 4 * 57 = 330.
  const auto packed = [&] {
    pack({"--entry_471", at("ddr.bin"), "--entry_472", at("usbplug.bin"), "--entry_loader", at("data.bin"), at("boot.bin")});
    return read_bytes(image);
  };
  const struct {
    const char* name;
    // Returns the changed bytes with the old checksum still in them; the loop below renews it and
    // writes the file.
    std::function<byte_vector()> make;
    std::string reason;
  } cases[] = {
      {"a gap between stages",
       [&] {
         auto bytes = packed();
         // The stages before it take 2048, 4096 and 4096 bytes from 330 on, so FlashBoot begins at
         // 10570.
         const auto last = u32_at(bytes, data_offset_field(3));
         bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(last), PAGE_SIZE, 0);
         // The data has moved to 12618 and the entry must follow, or FlashBoot would be read from
         // the inserted zeros. The field itself lies in front of the insertion and has not moved.
         put_le<std::uint32_t>(bytes, data_offset_field(3), last + PAGE_SIZE);
         return bytes;
       },
       format_message(msg::REPACK_GAP, 2048ull, "FlashBoot")},
      {"bytes after the last stage",
       [&] {
         auto bytes = packed();
         // Inserted before the checksum, which has to remain the last four bytes of the file.
         bytes.insert(bytes.end() - CRC_SIZE, 100, 0);
         return bytes;
       },
       format_message(msg::REPACK_TRAILING, 100ull)},
      {"stages not in pack's order",
       [&] {
         // The entries keep their usual order and only the data is swapped: FlashData is stored
         // first, though its entry comes second.
         return build_laid_out_image({.stages = {{stage_kind::k471, "ddr", pattern(100, 1)},
                                                 {stage_kind::loader, "FlashData", pattern(3000, 3)}},
                                      .data_order = {1, 0}});
       },
       format_message(msg::REPACK_ORDER, "FlashData")},
      {"a chip code no chip name gives",
       [&] {
         auto bytes = packed();
         put_le<std::uint32_t>(bytes, 21, 0x01020304);
         return bytes;
       },
       format_message(msg::REPACK_CHIP, 0x01020304u)},
      {"a format version pack never writes",
       [&] {
         auto bytes = packed();
         put_le<std::uint32_t>(bytes, 10, 0x00000100);  // a BOOT image is read whatever it holds
         return bytes;
       },
       format_message(msg::REPACK_FORMAT_VERSION, 0x00000100u)},
      {"a sign flag without a signed stage",
       [&] {
         auto bytes = packed();
         // None of the stages is signed, so the reason gives the 0x53 found and the 0 that a pack
         // of them would write.
         bytes[43] = SIGN_FLAG_SIGNED;
         return bytes;
       },
       format_message(msg::REPACK_SIGN_FLAG, 0x53u, 0u)},
      {"an rc4_flag pack never writes",
       [&] {
         auto bytes = packed();
         // Pack writes 0 or 1 here, so no setting in the job can give a 2.
         bytes[44] = 2;
         return bytes;
       },
       format_message(msg::REPACK_RC4_FLAG, "rc4_flag", 2u)},
      {"a release time that is no date",
       [&] {
         auto bytes = packed();
         bytes[16] = 13;  // month
         return bytes;
       },
       msg::REPACK_RELEASE_TIME},
      {"tag LDR without ID blocks or a third loader stage",
       [&] {
         auto bytes = packed();
         put_le<std::uint32_t>(bytes, 0, LDR_TAG);
         return bytes;
       },
       msg::REPACK_LDR_TAG},
      {"tag BOOT with three loader stages",
       [&] {
         pack({"--entry_471", at("ddr.bin"), "--entry_loader", at("data.bin"), at("boot.bin"), at("head.bin")});
         auto bytes = read_bytes(image);
         // The reverse of the case above: a third loader stage makes pack write the LDR tag, so
         // BOOT cannot come back.
         put_le<std::uint32_t>(bytes, 0, BOOT_TAG);
         return bytes;
       },
       msg::REPACK_BOOT_TAG},
      {"two stages unpacked to one file",
       [&] {
         // A stage name ends at the first point of the file name, so this file and ddr.bin both
         // give ddr. Both entries then unpack to ddr.bin, and the job has one file for two stages.
         write_bytes(dir / "ddr.v2.bin", pattern(2000, 8));
         pack({"--entry_471", at("ddr.bin"), at("ddr.v2.bin"), "--entry_loader", at("data.bin")});
         return read_bytes(image);
       },
       format_message(msg::REPACK_CLASH, "ddr (entry 1) and ddr (entry 2)", "ddr.bin")},
      {"a loader stage named as pack does not name it",
       [&] {
         auto bytes = packed();
         // Entry 2 is the first loader stage, which pack names FlashData whatever its file is
         // called. The reason counts loader stages from 1.
         set_name(bytes, 2, u"FlashHead");
         return bytes;
       },
       format_message(msg::REPACK_LOADER_NAME, std::size_t{1}, "FlashHead", "FlashData")},
      {"a stage name with a point",
       [&] {
         auto bytes = packed();
         // Pack cuts a file name at its first point, so no stage file could give this name back.
         set_name(bytes, 0, u"ddr.v2");
         return bytes;
       },
       format_message(msg::REPACK_NAME_POINT, "ddr.v2")},
      {"a unit after the end of a name",
       [&] {
         auto bytes = packed();
         // Reading a name stops at the first zero, so the entry still reads as ddr. The unit set
         // is at 102 + 5 + 20 = 127, where pack writes a zero.
         put_le<std::uint16_t>(bytes, HEAD_SIZE + 5 + 2 * 10, 'x');  // ddr, zeros, then an x
         return bytes;
       },
       format_message(msg::REPACK_NAME_STORED, "ddr")},
      {"an entry's last field that pack leaves zero",
       [&] {
         auto bytes = packed();
         // This is the last field of entry 1, at 102 + 57 + 53 = 212. The reason gives that byte
         // offset, not the name of a field. The renewed checksum differs as well, but further on.
         bytes[HEAD_SIZE + ENTRY_SIZE + 53] = 1;
         return bytes;
       },
       format_message(msg::REPACK_DIFFERS, static_cast<unsigned long long>(HEAD_SIZE + ENTRY_SIZE + 53))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directory(out);
    auto bytes = c.make();
    // Renewed after the change, so that the checksum agrees with the bytes and the altered field
    // is what unpack reports.
    renew_crc(bytes);
    write_bytes(image, bytes);
    const auto result = unpack_with_job();
    // Here the reason is the last line, where a job that gives the same bytes is followed by the
    // line of a good unpack.
    EXPECT_EQ(result.lines().back(), not_identical(c.reason));
    EXPECT_EQ(result.status, command_status::failed);
    EXPECT_TRUE(fs::exists(job)) << "the job is written all the same";
    const auto files = std::distance(fs::directory_iterator(out), fs::directory_iterator());
    // Three is the least: the job and two stage files. The case of two stages in one file comes to
    // just that, with ddr.bin and FlashData.bin.
    EXPECT_GE(files, 3) << "and so are the stages";
  }
}

}  // namespace
}  // namespace ldr::test
