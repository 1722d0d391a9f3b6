// ldrmux ins_cert and del_cert: the certificate after the FlashHead stage's ID block, later loader
// stages moving with it, every refusal leaving the image as it was, and a failed write (shared
// with change_ver) never replacing the old image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "checksum.h"
#include "child_process.h"
#include "cipher.h"
#include "command_runs.h"
#include "image_builder.h"
#include "messages.h"
#include "report.h"
#include "test_support.h"

namespace ldr::test {
namespace {

// The pattern fills the whole certificate and the tag then overwrites its first bytes, so two
// seeds give certificates that differ after the tag. The smaller of the two lengths bounds the
// copy, which keeps a certificate shorter than its tag from being overrun.
byte_vector make_cert(std::uint8_t seed, std::size_t size = 2048, const std::string& tag = "QVPK") {
  byte_vector cert = pattern(size, seed);
  std::copy_n(tag.begin(), std::min(tag.size(), size), cert.begin());
  return cert;
}

// Exactly 2048 bytes, so the stage needs no padding and the certificate follows it directly: 2048
// + 2048 gives the 4096 bytes that the tests expect after an insert.
const byte_vector ID_BLOCK = pattern(2048, 40);

stage_description loader_stage(const std::string& name, byte_vector content) {
  return {stage_kind::loader, name, std::move(content)};
}

// The two fixed stages take entries 0 and 1, so the loader stage at position n of the argument has
// table index n + 2. The tests that name an entry by its index depend on this order.
image_description image_with_loaders(std::vector<stage_description> loaders) {
  image_description description;
  description.stages = {{stage_kind::k471, "ddr", pattern(3000, 1)}, {stage_kind::k472, "usbplug", pattern(2048, 2)}};
  description.stages.insert(description.stages.end(), loaders.begin(), loaders.end());
  return description;
}

// A failed decode is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The caller then gets an empty list, so it has to check the size before it
// indexes.
std::vector<loader_entry> entries_of(const byte_vector& image) {
  auto layout = decode_layout(image);
  EXPECT_TRUE(layout.has_value());
  std::vector<loader_entry> entries;
  if (layout) {
    for (const auto& located : layout->entries) entries.push_back(located.entry);
  }
  return entries;
}

// The stage as stored, deciphered like every loader stage.
byte_vector loader_stage_content(const byte_vector& image, const loader_entry& entry) {
  // The offsets are used as they stand in the entry, without a range check, so the entry must come
  // from an image whose stages lie inside it.
  byte_vector stage(image.begin() + entry.data_offset, image.begin() + entry.data_offset + entry.data_size);
  apply_stage_cipher(stage_kind::loader, false, stage);
  return stage;
}

byte_vector concat(byte_vector a, const byte_vector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Returns the printed lines rather than a status; the tests read success or the reason of a
// refusal from the last one.
std::vector<std::string> ins_cert(const fs::path& loader, const fs::path& cert) {
  return run({"ins_cert", "--loader", loader.string(), "--cert", cert.string()}).lines();
}

std::vector<std::string> del_cert(const fs::path& loader) {
  return run({"del_cert", "--loader", loader.string()}).lines();
}

// Inserting twice and removing again, with the FlashHead stage last and in the middle (named in
// another letter case there).
TEST(Cert, InsertReplaceAndRemoveGiveTheOriginalBack) {
  const struct {
    std::string name;
    image_description description;
    // Counts the 471 and 472 entries too: the third loader stage is 2 + 2 = 4, the second is 2 + 1
    // = 3.
    std::size_t flashhead;  // index among all entries
  } cases[] = {
      {"flashhead last",
       image_with_loaders({loader_stage("FlashData", pattern(4000, 3)), loader_stage("FlashBoot", pattern(6000, 4)),
                           loader_stage("FlashHead", ID_BLOCK)}),
       4},
      {"flashhead in the middle",
       image_with_loaders({loader_stage("FlashData", pattern(4000, 3)), loader_stage("FLASHhead", ID_BLOCK),
                           loader_stage("FlashBoot", pattern(6000, 4))}),
       3},
  };
  // Each case runs on one file from step to step: insert certificate a, replace it with b, then
  // remove b. Every step starts from what the step before it left on disk, so their order matters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const auto loader = dir / "loader.img";
    const byte_vector original = build_image(c.description);
    const auto original_entries = entries_of(original);
    write_bytes(loader, original);
    write_bytes(dir / "a.cert", make_cert(50));
    write_bytes(dir / "b.cert", make_cert(51));

    EXPECT_EQ(ins_cert(loader, dir / "a.cert"),
              (std::vector<std::string>{"insert cert into loader start...", "loader=" + loader.string(),
                                        "cert=" + (dir / "a.cert").string(), "insert cert  ok."}));
    // A first insert lengthens the file by one certificate, and the checksum has to match the new
    // content.
    const byte_vector with_a = read_bytes(loader);
    ASSERT_EQ(with_a.size(), original.size() + 2048);
    EXPECT_TRUE(check_image(with_a).has_value());
    // The entry table stands before the stage data here, so growing a stage moves none of the
    // offsets in the header and its bytes stay the same.
    EXPECT_EQ(std::vector(with_a.begin(), with_a.begin() + HEAD_SIZE),
              std::vector(original.begin(), original.begin() + HEAD_SIZE));
    const auto entries = entries_of(with_a);
    ASSERT_EQ(entries.size(), original_entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      // The builder lays the data out in table order, so the entries after the FlashHead stage are
      // the ones whose data moves. With FlashHead at index 3, entry 4 moves by 2048 and entries 0
      // to 2 stay; with FlashHead at 4, nothing moves.
      const std::uint32_t moved = i > c.flashhead ? 2048 : 0;
      EXPECT_EQ(entries[i].data_offset, original_entries[i].data_offset + moved);
      EXPECT_EQ(entries[i].data_size, i == c.flashhead ? 4096u : original_entries[i].data_size);
      EXPECT_EQ(entries[i].name, original_entries[i].name);
      if (i != c.flashhead) {
        // Compares the stored bytes without deciphering them: a neighbour is carried over as it
        // is, even where its offset changed.
        EXPECT_EQ(std::vector(with_a.begin() + entries[i].data_offset,
                              with_a.begin() + entries[i].data_offset + entries[i].data_size),
                  std::vector(original.begin() + original_entries[i].data_offset,
                              original.begin() + original_entries[i].data_offset + original_entries[i].data_size));
      }
    }
    EXPECT_EQ(loader_stage_content(with_a, entries[c.flashhead]), concat(ID_BLOCK, make_cert(50)));

    // The stage already holds a certificate, so the second insert overwrites it instead of
    // appending: the size stays 4096 and the file does not grow again.
    EXPECT_EQ(ins_cert(loader, dir / "b.cert").back(), "insert cert  ok.");
    const byte_vector with_b = read_bytes(loader);
    ASSERT_EQ(with_b.size(), with_a.size());
    EXPECT_EQ(entries_of(with_b)[c.flashhead].data_size, 4096u);
    EXPECT_EQ(loader_stage_content(with_b, entries_of(with_b)[c.flashhead]), concat(ID_BLOCK, make_cert(51)));

    EXPECT_EQ(del_cert(loader), (std::vector<std::string>{"delete cert from loader start...",
                                                          "loader=" + loader.string(), "delete cert  ok."}));
    // Equality of the whole file covers the offsets, the sizes and the checksum at the end, not
    // just the stage that was cut back.
    EXPECT_EQ(read_bytes(loader), original);
  }
}

TEST(Cert, RemovingWithoutCertificateLeavesTheFileAlone) {
  temp_dir dir;
  const auto loader = dir / "loader.img";
  const byte_vector original = build_image(image_with_loaders({loader_stage("FlashHead", ID_BLOCK)}));
  write_bytes(loader, original);
  struct stat before {};
  ASSERT_EQ(::stat(loader.c_str(), &before), 0);

  EXPECT_EQ(del_cert(loader).back(), "delete cert  ok.");

  struct stat after {};
  ASSERT_EQ(::stat(loader.c_str(), &after), 0);
  // Equal content alone would not show whether the file had been written anew with the same bytes.
  // A new file put in its place would have another inode number, so an unchanged one shows that
  // the old file is still there.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(read_bytes(loader), original);
}

// Each refusal names its reason on the last line, prints no "ok." line and leaves the image alone.
// (The refusals a user meets first, a certificate of the wrong size or tag, no FlashHead stage and
// a bad checksum, are command-line cases in tests/cli; these are the ones built from images.)
TEST(Cert, RefusalsLeaveTheImageUntouched) {
  // The images below are derived from this one or built like it, each with one thing wrong. Where
  // the fault is not the checksum itself, the checksum is renewed, or the expected message shows
  // that the fault is reported ahead of it.
  const byte_vector good = build_image(image_with_loaders({loader_stage("FlashHead", ID_BLOCK)}));
  byte_vector bad_crc = good;
  // One flipped bit in the body while the stored checksum stays. The message therefore names the
  // value stored in the good image first and the one computed over the changed body second.
  bad_crc[500] ^= 0x80;
  const std::string crc_message = format_message(msg::CRC_MISMATCH, u32_at(good, good.size() - CRC_SIZE),
                                                  do_crc32(std::span(bad_crc).first(bad_crc.size() - CRC_SIZE)));
  byte_vector bad_tag = good;
  // The checksum is not renewed here, yet the cases expect the tag message: a wrong tag is
  // reported before a wrong checksum.
  bad_tag[1] = 'A';
  image_description newer = image_with_loaders({loader_stage("FlashHead", ID_BLOCK)});
  newer.tag = LDR_TAG;
  byte_vector newer_format = build_image(newer);
  newer_format[13] = 0x02;  // format version 0x02000000
  // Without this the image would also have a wrong checksum, and the case would not isolate the
  // format version.
  renew_crc(newer_format);
  const byte_vector no_flashhead = build_image(image_with_loaders({loader_stage("FlashData", ID_BLOCK)}));
  // The names differ in letter case alone and still count as two FlashHead stages, since the name
  // is matched without regard to case.
  const byte_vector two_flashheads =
      build_image(image_with_loaders({loader_stage("FlashHead", ID_BLOCK), loader_stage("flashhead", ID_BLOCK)}));
  // The builder pads 5000 bytes to three pages of 2048, which makes 6144: neither a bare ID block
  // (2048) nor one with a certificate (4096).
  const byte_vector flashhead_6144 = build_image(image_with_loaders({loader_stage("FlashHead", pattern(5000, 9))}));
  // The FlashHead entry (the third) claims its stage starts beyond the end of the image.
  byte_vector beyond_end = good;
  // Skips the header and the entries of ddr and usbplug, which stand before the FlashHead entry.
  const std::size_t flashhead_entry = HEAD_SIZE + 2 * ENTRY_SIZE;
  // The offset is stored low byte first, so its third byte counts units of 0x10000, and 0x10 there
  // adds 0x100000. The byte was zero before, because this image is far smaller than 1 MiB.
  beyond_end[flashhead_entry + 45 + 2] = 0x10;  // data_offset + 0x100000
  renew_crc(beyond_end);

  const byte_vector good_cert = make_cert(60);
  // An empty certificate gets the tag message and not the size message, so the tag is looked at
  // first; the 2049-byte one has the right tag and fails on its size. The del_cert rows leave the
  // certificate empty, as that command takes none.
  const struct {
    std::string name;
    std::string command;  // ins_cert or del_cert
    byte_vector image;
    byte_vector cert;
    std::string last_line;
  } cases[] = {
      {"cert one byte long", "ins_cert", good, make_cert(61, 2049), msg::CERT_SIZE_INVALID},
      {"empty cert", "ins_cert", good, {}, msg::CERT_TAG_INVALID},
      {"cert checked before the image checksum", "ins_cert", bad_crc, make_cert(61, 2048, "qvpk"),
       msg::CERT_TAG_INVALID},
      {"bad tag", "ins_cert", bad_tag, good_cert, msg::TAG_INVALID},
      {"bad tag", "del_cert", bad_tag, {}, msg::TAG_INVALID},
      {"newer format", "ins_cert", newer_format, good_cert, msg::FORMAT_UNSUPPORTED},
      {"newer format", "del_cert", newer_format, {}, msg::FORMAT_UNSUPPORTED},
      {"bad checksum", "ins_cert", bad_crc, good_cert, crc_message},
      {"no flashhead", "del_cert", no_flashhead, {}, msg::NO_FLASHHEAD},
      {"two flashheads", "ins_cert", two_flashheads, good_cert, msg::MANY_FLASHHEADS},
      {"two flashheads", "del_cert", two_flashheads, {}, msg::MANY_FLASHHEADS},
      {"flashhead of 6144 bytes", "ins_cert", flashhead_6144, good_cert, msg::FLASHHEAD_SIZE_INVALID},
      {"flashhead of 6144 bytes", "del_cert", flashhead_6144, {}, msg::FLASHHEAD_SIZE_INVALID},
      {"flashhead beyond the end", "ins_cert", beyond_end, good_cert, msg::FLASHHEAD_OUT_OF_RANGE},
      {"flashhead beyond the end", "del_cert", beyond_end, {}, msg::FLASHHEAD_OUT_OF_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + ": " + c.name);
    temp_dir dir;
    const auto loader = dir / "loader.img";
    write_bytes(loader, c.image);
    write_bytes(dir / "c.cert", c.cert);
    const auto lines = c.command == "ins_cert" ? ins_cert(loader, dir / "c.cert") : del_cert(loader);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(read_bytes(loader), c.image);
  }
}

// The commands on an image from the pack command: the stages unpack as the files they came from.
TEST(Cert, PackedImageTakesAndGivesBackItsCertificate) {
  temp_dir dir;
  const byte_vector cert = make_cert(90);
  const std::vector<std::pair<std::string, byte_vector>> files = {
      {"ddr.bin", pattern(3000, 91)}, {"usbplug.bin", pattern(5000, 92)}, {"fd.bin", pattern(4000, 93)},
      {"fb.bin", pattern(2048, 94)}, {"fh.bin", ID_BLOCK}, {"c.cert", cert}};
  for (const auto& [name, content] : files) write_bytes(dir / name, content);
  const auto loader = dir / "loader.img";
  // rfind with position 0 returns 0 just when the line begins with the text, so whatever pack
  // prints after it does not matter.
  ASSERT_EQ(run({"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471", (dir / "ddr.bin").string(),
                 "--entry_472", (dir / "usbplug.bin").string(), "--entry_loader", (dir / "fd.bin").string(),
                 (dir / "fb.bin").string(), (dir / "fh.bin").string(), "--output", loader.string()})
                .lines()
                .back()
                .rfind("pack loader ok.", 0),
            0u);
  const byte_vector packed = read_bytes(loader);

  ASSERT_EQ(ins_cert(loader, dir / "c.cert").back(), "insert cert  ok.");
  fs::create_directory(dir / "out");
  ASSERT_EQ(run({"unpack", "--loader", loader.string(), "--output", (dir / "out").string()}).lines().back(),
            "unpack loader ok.");
  // The ID block and certificate together fill two whole pages, so no padding is expected here,
  // while the 5000-byte usbplug file comes back padded to 6144.
  EXPECT_EQ(read_bytes(dir / "out" / "FlashHead.bin"), concat(ID_BLOCK, cert));
  EXPECT_EQ(read_bytes(dir / "out" / "FlashBoot.bin"), padded(pattern(2048, 94)));
  EXPECT_EQ(read_bytes(dir / "out" / "usbplug.bin"), padded(pattern(5000, 92)));

  ASSERT_EQ(del_cert(loader).back(), "delete cert  ok.");
  EXPECT_EQ(read_bytes(loader), packed);
}

// A set makes the comparison independent of the order in which the directory is listed, which is
// not specified.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Runs ldrmux in a child process whose files may not grow beyond `limit` bytes; returns its output.
std::string run_with_file_size_limit(const std::vector<std::string>& args, rlim_t limit) {
  // A file size limit holds for the whole process, so the command runs in a child and the test's
  // own writes stay unlimited.
  return qv::test::run_in_child([&] { return run(args).out; }, {.file_size_limit = limit});
}

TEST(ImageChangingCommands, AFailedWriteLeavesTheOldImage) {
  temp_dir dir;
  const auto loader = dir / "loader.img";
  const auto cert = dir / "c.cert";
  image_description description = image_with_loaders({loader_stage("FlashHead", ID_BLOCK)});
  const byte_vector bare = build_image(description);
  write_bytes(cert, make_cert(80));
  write_bytes(loader, bare);
  // The command itself makes the image with a certificate, which del_cert needs below: without one
  // it would have nothing to write and could not fail.
  ASSERT_EQ(ins_cert(loader, cert).back(), "insert cert  ok.");
  const byte_vector with_cert = read_bytes(loader);

  const struct {
    std::string name;
    byte_vector image;
    std::vector<std::string> args;
  } cases[] = {
      {"change_ver", bare, {"change_ver", "--loader", loader.string(), "--loader_ver", "2.0"}},
      {"ins_cert", bare, {"ins_cert", "--loader", loader.string(), "--cert", cert.string()}},
      {"del_cert", with_cert, {"del_cert", "--loader", loader.string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the starting image back for each case, as the three cases share one path.
    write_bytes(loader, c.image);
    ::chmod(loader.c_str(), 0640);
    const auto names_before = names_in(dir.path());

    // The stages alone take more than 8192 bytes in each image, so a limit of 4096 stops the write
    // partway through.
    const std::string out = run_with_file_size_limit(c.args, 4096);

    EXPECT_EQ(out.find("ok."), std::string::npos) << out;
    // The message names the loader file that the user gave, with the system's text for a file that
    // exceeds the limit.
    EXPECT_NE(out.find("cannot write " + loader.string() + ": File too large"), std::string::npos) << out;
    EXPECT_EQ(read_bytes(loader), c.image);
    EXPECT_EQ(fs::status(loader).permissions(), fs::perms(0640));
    EXPECT_EQ(names_in(dir.path()), names_before) << "a temporary file was left behind";
  }
}

}  // namespace
}  // namespace ldr::test
