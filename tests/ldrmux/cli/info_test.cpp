// ldrmux info: what it reports about images from the other commands, and every problem it names in
// damaged ones, in both forms; the JSON is checked by parsing it.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <functional>
#include <iomanip>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "checksum.h"
#include "cipher.h"
#include "codes.h"
#include "command_runs.h"
#include "idblock.h"
#include "image_builder.h"
#include "image_format.h"
#include "image_report.h"
#include "image_report_format.h"
#include "messages.h"
#include "pack_release_time.h"
#include "report.h"

namespace ldr::test {
namespace {

using json = nlohmann::ordered_json;  // keeps the keys in the order printed

// Compared with keys_of as a whole vector, so both the set of keys and their order are pinned: a
// key added to the report must be added here at the same position. The test for files that are no
// image also builds its all-null report from this list.
const std::vector<std::string> JSON_KEYS = {"tag",          "format_version", "chip_code",   "chip",
                                            "loader_version", "release_time", "rc4_flag",    "rc4_471_flag",
                                            "sign_flag",    "entries",        "checksum",    "certificate",
                                            "id_blocks",    "name_clashes",   "problems"};
// The exact keys of an entry when --digests is not given. With that option an entry also carries
// "sha256", so entries printed with digests must not be compared with this list.
const std::vector<std::string> ENTRY_KEYS = {"kind", "name", "data_offset", "data_size", "data_delay", "enciphered"};

// Walks the members in the order they were printed, which holds only because json is the ordered
// variant; the default nlohmann type would sort them and hide a change of order.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// One image described twice, as info() returns it. The status is that of the JSON run, and the
// report no longer holds the "loader" key, which info() checks and then removes.
struct info_run {
  command_status status;
  json report;                     // from --json
  std::vector<std::string> lines;  // the text form
};

// Each test gets its own directory and works on one image path in it: pack(), damage() or a direct
// write fills that path, and info() describes what is there at that moment. The directory has to
// be declared before the path, since members are initialized in declaration order and the path is
// built from it.
class Info : public ::testing::Test {
 protected:
  temp_dir dir;
  fs::path image = dir / "loader.img";

  std::string stage(const std::string& name, const byte_vector& content) {
    write_bytes(dir / name, content);
    return (dir / name).string();
  }
  // Packs 471 ddr (3000 bytes), 472 usbplug (5000), loaders FlashData (4000) and FlashBoot (2048).
  void pack(std::vector<std::string> extra = {}) {
    // The loader files are called fd.bin and fb.bin, yet the tests expect the stages FlashData and
    // FlashBoot, so these names do not come from the files. The extra options go last, after the
    // values of --entry_loader.
    std::vector<std::string> args = {"pack",        "--chip",   "QV7085", "--loader_ver", "1.32", "--output",
                                     image.string(), "--entry_471", stage("ddr.bin", pattern(3000, 1)),
                                     "--entry_472", stage("usbplug.bin", pattern(5000, 2)), "--entry_loader",
                                     stage("fd.bin", pattern(4000, 3)), stage("fb.bin", pattern(2048, 4))};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto result = run(args);
    // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on
    // after a failed pack and later failures may merely follow from this one.
    ASSERT_TRUE(result.lines().back().starts_with("pack loader ok.")) << result.out;
  }
  // Runs info in both forms; both must agree on the status, and the JSON must parse.
  info_run info() {
    const auto text = run({"info", "--loader", image.string()});
    const auto as_json = run({"info", "--loader", image.string(), "--json"});
    EXPECT_EQ(text.status, as_json.status);
    EXPECT_EQ(text.err, "");
    // Output that is no JSON makes parse throw, which GoogleTest reports as a failure of the
    // running test. Only the text run has its error stream checked above.
    info_run result{as_json.status, json::parse(as_json.out), text.lines()};
    // The path leads the object, as in a run over several images; the report follows.
    EXPECT_EQ(result.report.begin().key(), "loader");
    EXPECT_EQ(result.report["loader"], image.string());
    // With the path gone the rest can be compared with JSON_KEYS, or with a complete expected
    // report, without regard to where the image lies.
    result.report.erase("loader");
    EXPECT_EQ(keys_of(result.report), JSON_KEYS);
    return result;
  }
  // The image with one stored byte changed at `offset` and, unless told otherwise, a renewed checksum.
  void damage(std::size_t offset, bool renew_checksum = true) {
    auto bytes = read_bytes(image);
    // XOR with a nonzero mask changes the byte whatever it was (0x00 becomes 0x5A, 0x5A becomes
    // 0x00), so the damage is never a no-op. An offset past the end throws from at(). With the
    // checksum renewed afterwards, only a check other than the checksum can notice the change.
    bytes.at(offset) ^= 0x5A;
    if (renew_checksum) renew_crc(bytes);
    write_bytes(image, bytes);
  }
  // Asks info itself where a stage lies, so the image has to be describable at the time of the
  // call: take the offset before damaging or cutting the file. The name is matched exactly, letter
  // case included, and the first match wins. An unknown name fails the test but still returns 0,
  // which points at the header.
  std::uint32_t stage_offset(const std::string& name) {
    const auto described = info();
    for (const auto& entry : described.report["entries"]) {
      if (entry["name"] == name) return entry["data_offset"];
    }
    ADD_FAILURE() << "no stage " << name;
    return 0;
  }
};

// What each packed image is expected to show.
struct packed_case {
  const char* name;
  std::vector<std::string> pack_options;
  std::vector<std::vector<std::string>> then;  // further commands on the image ("IMG" stands for its path)
  std::string tag;
  std::string loader_version;
  std::vector<std::string> stage_names;
  // Three states: null when the image has no FlashHead, false when it has one without a
  // certificate, true once ins_cert has put one in.
  json certificate;
  json id_blocks;
};

// Every row packs anew over the same image path, runs its further commands on it and then expects
// a report without problems. The rows differ in the tag, the stages, the id blocks and the
// certificate; the chip, the format version and the encipherment are expected to be the same
// throughout.
TEST_F(Info, PackedImagesPassEveryCheck) {
  const std::vector<std::string> plain_names = {"ddr", "usbplug", "FlashData", "FlashBoot"};
  // The order is that of the entry table: UsbHead comes ahead of the 471 stages and FlashHead
  // after the last loader stage. The id blocks are listed in the same order.
  const std::vector<std::string> head_names = {"UsbHead", "ddr", "usbplug", "FlashData", "FlashBoot", "FlashHead"};
  const json heads_sha256 = json::parse(R"([{"name":"UsbHead","hash":"sha256","ok":true},
                                            {"name":"FlashHead","hash":"sha256","ok":true}])");
  const json heads_sha512 = json::parse(R"([{"name":"UsbHead","hash":"sha512","ok":true},
                                            {"name":"FlashHead","hash":"sha512","ok":true}])");
  byte_vector cert = pattern(2048, 9);
  // Only the first four bytes are replaced; the rest of the 2048 stays a pattern, so the ins_cert
  // row depends on nothing else in the content.
  std::copy_n("QVPK", 4, cert.begin());
  const std::string cert_path = stage("c.cert", cert);
  const packed_case cases[] = {
      {"plain", {}, {}, "BOOT", "1.32", plain_names, nullptr, json::array()},
      {"create_head sha256", {"--create_head"}, {}, "LDR ", "1.32", head_names, false, heads_sha256},
      {"create_head sha512", {"--create_head", "--hash_type", "sha512"}, {}, "LDR ", "1.32", head_names, false,
       heads_sha512},
      {"keep_cert and a certificate inserted",
       {"--create_head", "--keep_cert"},
       {{"ins_cert", "--loader", "IMG", "--cert", cert_path}},
       "LDR ",
       "1.32",
       head_names,
       true,
       heads_sha256},
      {"after change_ver", {"--create_head"}, {{"change_ver", "--loader", "IMG", "--loader_ver", "2.5"}}, "LDR ", "2.5",
       head_names, false, heads_sha256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack(c.pack_options);
    // Taken by value because the placeholder is replaced in place, while the table of cases is
    // const.
    for (auto args : c.then) {
      std::replace(args.begin(), args.end(), std::string("IMG"), image.string());
      const auto result = run(args);
      ASSERT_TRUE(result.lines().back().ends_with("ok.")) << result.out;
    }
    const auto result = info();
    const json& r = result.report;
    EXPECT_EQ(result.status, command_status::finished);
    EXPECT_EQ(r["problems"], json::array());
    EXPECT_EQ(r["tag"], c.tag);
    EXPECT_EQ(r["format_version"], LDR_FORMAT_VER);
    // The code holds the characters after the prefix, the first in the highest byte: '7' is 0x37,
    // '0' is 0x30, '8' is 0x38 and '5' is 0x35.
    EXPECT_EQ(r["chip_code"], 0x37303835u);
    EXPECT_EQ(r["chip"], "7085");  // QV7085 is no family of the table: its characters after the prefix
    EXPECT_EQ(r["loader_version"], c.loader_version);
    EXPECT_EQ(r["sign_flag"], 0);
    std::vector<std::string> names;
    for (const auto& entry : r["entries"]) {
      EXPECT_EQ(keys_of(entry), ENTRY_KEYS);
      EXPECT_EQ(entry["enciphered"], true);
      EXPECT_EQ(entry["data_delay"], 0);
      names.push_back(entry["name"]);
    }
    EXPECT_EQ(names, c.stage_names);
    EXPECT_EQ(r["checksum"]["ok"], true);
    EXPECT_EQ(r["checksum"]["stored"], r["checksum"]["computed"]);
    const std::string stored = r["checksum"]["stored"];
    // The report gives the checksum as eight lowercase hex digits without 0x, so a value such as
    // 0xAB12CD must appear as 00ab12cd. It is read here straight from the last four bytes of the
    // file, which ties "stored" to the file and not just to "computed".
    EXPECT_EQ(stored, (std::ostringstream() << std::hex << std::setw(8) << std::setfill('0')
                                            << u32_at(read_bytes(image), fs::file_size(image) - 4))
                          .str());
    EXPECT_EQ(r["certificate"], c.certificate);
    EXPECT_EQ(r["id_blocks"], c.id_blocks);
    EXPECT_EQ(result.lines.front(), "loader=" + image.string());
    EXPECT_EQ(result.lines.back(), msg::INFO_OK);
  }
}

TEST_F(Info, TheChipFamilyIsNamed) {
  // 0x60 has zeros in its upper bytes and so cannot be read as text; the name can only come from
  // the table of families.
  write_bytes(image, build_image({.chip = 0x60, .stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}}));
  const auto result = info();
  EXPECT_EQ(result.report["chip"], "QVru");
  EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "chip            0x00000060 (QVru)"), result.lines.end());
}

// The text is shown only if the code has at least two printable characters, packed from the
// highest byte down with nothing but zero bytes after them: "Ab" passes, while 0x37000000 with its
// single character and 0x37300035 with a gap give null. A family is matched without regard to
// letter case but only as a whole name, so qvRU becomes QVru and QVru1 stays the text ru1.
TEST_F(Info, TheChipIsShownAsTheTextItReadsAs) {
  const struct {
    const char* name;
    std::uint32_t code;
    json text;
  } cases[] = {
      {"packed from QV7085", *chip_code("QV7085"), "7085"},
      {"packed from QVAb: letter case kept", *chip_code("QVAb"), "Ab"},
      {"packed from QN10b: three characters", *chip_code("QN10b"), "10b"},
      {"packed from qvRU: a family", *chip_code("qvRU"), "QVru"},
      {"packed from QVru1: a family's name and one more character", *chip_code("QVru1"), "ru1"},
      {"one character", 0x37000000, nullptr},
      {"a zero byte between characters", 0x37300035, nullptr},
      {"a blank among them", 0x37203835, nullptr},
      {"a control character", 0x37301F00, nullptr},
      {"a byte above ASCII, a negative code", 0xB7303835, nullptr},
      {"characters in the low bytes only", 0x00003835, nullptr},
      {"no code", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder takes a signed code, so 0xB7303835 goes in as -1221576651. The report must give
    // it back as the unsigned 3073390645, which is what the comparison with c.code checks.
    write_bytes(image, build_image({.chip = static_cast<std::int32_t>(c.code),
                                    .stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}}));
    const auto result = info();
    EXPECT_EQ(result.report["chip_code"], c.code);
    EXPECT_EQ(result.report["chip"], c.text);
    // The code is always printed with eight digits; the parentheses are left out entirely when
    // there is no text, not printed empty.
    const std::string line =
        format_message("chip            0x%08x", c.code) + (c.text.is_null() ? "" : " (" + c.text.get<std::string>() + ")");
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), line), result.lines.end()) << line;
  }
}

// Calls release_time_text directly, without an image. The rows sit on both sides of each limit:
// hour 23 and 24, minute and second 59 and 60 (so no leap second), year 9999 and 10000. February
// has 29 days in 2000, which 400 divides, but not in 1900, which only 100 divides. Year 0 is
// accepted, month 0 and day 0 are not.
TEST(InfoReleaseTime, IsIso8601OnlyWhenTheFieldsAreADateAndTime) {
  const struct {
    release_time time;
    std::optional<std::string> text;
  } cases[] = {
      {{2023, 11, 14, 22, 13, 20}, "2023-11-14T22:13:20"},
      {{2024, 2, 29, 0, 0, 0}, "2024-02-29T00:00:00"},     // a leap year
      {{2000, 2, 29, 23, 59, 59}, "2000-02-29T23:59:59"},  // a century that is a leap year
      {{0, 1, 1, 0, 0, 0}, "0000-01-01T00:00:00"},
      {{9999, 12, 31, 23, 59, 59}, "9999-12-31T23:59:59"},
      {{1900, 2, 29, 0, 0, 0}, std::nullopt},  // a century that is not
      {{2023, 2, 29, 0, 0, 0}, std::nullopt},
      {{2023, 4, 31, 0, 0, 0}, std::nullopt},
      {{2023, 1, 32, 0, 0, 0}, std::nullopt},
      {{2023, 1, 0, 0, 0, 0}, std::nullopt},
      {{2023, 0, 1, 0, 0, 0}, std::nullopt},
      {{2023, 13, 1, 0, 0, 0}, std::nullopt},
      {{2023, 1, 1, 24, 0, 0}, std::nullopt},
      {{2023, 1, 1, 0, 60, 0}, std::nullopt},
      {{2023, 1, 1, 0, 0, 60}, std::nullopt},
      {{10000, 1, 1, 0, 0, 0}, std::nullopt},  // ISO 8601 has four digits for the year
      {{65535, 255, 255, 255, 255, 255}, std::nullopt},
      {{}, std::nullopt},  // a header of zeros
  };
  for (const auto& c : cases) {
    const auto& t = c.time;
    SCOPED_TRACE(format_message("%u-%u-%u %u:%u:%u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day},
                                unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second}));
    EXPECT_EQ(release_time_text(c.time), c.text);
  }
}

// The 30th of February has every field within its own range, so only the length of the month rules
// it out.
TEST_F(Info, AReleaseTimeThatIsNoDateIsNullOrInvalid) {
  auto bytes = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
  // decode_header is given a span of fixed extent, which needs exactly HEAD_SIZE bytes at the
  // start of the image; only the release time is changed before the header is encoded back over
  // the same bytes.
  loader_header header = decode_header(std::span<const std::uint8_t, HEAD_SIZE>(bytes.data(), HEAD_SIZE));
  header.release = {2023, 2, 30, 12, 0, 0};
  const auto head = encode_header(header);
  std::copy(head.begin(), head.end(), bytes.begin());
  // Without this the changed header would no longer match the checksum, and the status would be
  // failed for a reason unrelated to the time.
  renew_crc(bytes);
  write_bytes(image, bytes);
  const auto result = info();
  EXPECT_EQ(result.status, command_status::finished) << "the release time is shown, not checked";
  EXPECT_EQ(result.report["release_time"], nullptr);
  EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "release time    invalid"), result.lines.end());
}

// A wrong tag ends the description at once. Some rows are complete images apart from the tag and
// one also has a wrong checksum, yet each must yield the tag problem alone, with every other key
// present and null.
TEST_F(Info, AFileThatIsNoLoaderImageIsOnlySaidToBeNone) {
  // Overwrites as many leading bytes as the tag is long. A tag containing a zero byte needs a
  // string_view with an explicit length: from the bare literal "LDR\0" only three characters would
  // be copied, and the fourth byte of the built image would remain.
  const auto image_tagged = [](std::string_view tag, bool renew_checksum) {
    auto bytes = build_image({.stages = {{stage_kind::k471, "ddr", pattern(10, 1)}}});
    std::copy(tag.begin(), tag.end(), bytes.begin());
    if (renew_checksum) renew_crc(bytes);
    return bytes;
  };
  const std::string notes = "some notes, not a loader image\nand a second line of them\n";
  const struct {
    const char* name;
    byte_vector bytes;
  } cases[] = {
      {"a text file", byte_vector(notes.begin(), notes.end())},
      {"an image tagged in the wrong letter case, with its checksum renewed", image_tagged("boot", true)},
      {"an image tagged LDR without its blank, with its checksum renewed", image_tagged(std::string_view("LDR\0", 4), true)},
      {"an image with another tag and a checksum that does not match", image_tagged("BOOU", false)},
      {"four bytes that are no tag", {0x7F, 'E', 'L', 'F'}},
  };
  json nothing_but_the_tag = json::object();
  // Starting from all keys at null keeps the expected order equal to JSON_KEYS; assigning
  // "problems" afterwards replaces a value and does not move the key.
  for (const auto& key : JSON_KEYS) nothing_but_the_tag[key] = nullptr;
  nothing_but_the_tag["problems"] = json::array({msg::TAG_INVALID});
  const std::vector<std::string> lines = {"loader=" + image.string(), image.string() + " is not a loader image",
                                          "problem         loader tag is invalid", "loader has 1 problem."};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(image, c.bytes);
    const auto result = info();
    EXPECT_EQ(result.status, command_status::failed);
    EXPECT_EQ(result.report, nothing_but_the_tag);
    EXPECT_EQ(result.lines, lines);
  }
}

// A failing image must neither stop the run nor alter what is said of the others. The good image
// is given twice, first and last, to show that paths are not merged and that the images after a
// failure are still described.
TEST_F(Info, ManyImagesAreEachDescribedAsAloneAndCounted) {
  pack();
  const fs::path damaged = dir / "damaged.img";
  auto bytes = read_bytes(image);
  bytes.at(1000) ^= 0x5A;  // inside the 471 stage; the checksum no longer matches
  write_bytes(damaged, bytes);
  const fs::path notes = dir / "notes.txt";
  write_bytes(notes, byte_vector(200, 'n'));
  // Four of the six fail, each in its own way: a missing file, a wrong checksum, a directory and a
  // file without a loader tag. The list of passes below runs parallel to this one.
  const std::vector<fs::path> loaders = {image, dir / "missing.img", damaged, dir.path(), notes, image};
  const std::vector<bool> passes = {true, false, false, false, false, true};
  std::vector<std::string> args = {"info", "--loader"};
  for (const auto& loader : loaders) args.push_back(loader.string());

  const auto text = run(args);
  EXPECT_EQ(text.status, command_status::failed);
  std::vector<std::string> expected_lines;
  for (const auto& loader : loaders) {
    // A blank line separates two images, so none precedes the first, and the count at the end
    // follows the last image directly.
    if (!expected_lines.empty()) expected_lines.emplace_back();
    const auto alone = run({"info", "--loader", loader.string()}).lines();
    expected_lines.insert(expected_lines.end(), alone.begin(), alone.end());
  }
  expected_lines.emplace_back("6 images, 4 failed");
  EXPECT_EQ(text.lines(), expected_lines);

  args.emplace_back("--json");
  const auto as_json = run(args);
  EXPECT_EQ(as_json.status, command_status::failed);
  const auto json_lines = as_json.lines();
  // One object per line and no closing count in this form. It has to be an ASSERT because the loop
  // indexes the lines by image.
  ASSERT_EQ(json_lines.size(), loaders.size());
  std::vector<std::string> line_keys = {"loader"};
  line_keys.insert(line_keys.end(), JSON_KEYS.begin(), JSON_KEYS.end());
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    SCOPED_TRACE(loaders[i].string());
    json line = json::parse(json_lines[i]);
    EXPECT_EQ(keys_of(line), line_keys);
    EXPECT_EQ(line["loader"], loaders[i].string());
    EXPECT_EQ(line["problems"].empty(), passes[i]);
    EXPECT_EQ(line, json::parse(run({"info", "--loader", loaders[i].string(), "--json"}).out));
  }

  // The run as a whole is finished only when no image failed; the count is printed even then.
  const auto all_pass = run({"info", "--loader", image.string(), image.string()});
  EXPECT_EQ(all_pass.status, command_status::finished);
  EXPECT_EQ(all_pass.lines().back(), "2 images, 0 failed");
}

// Paths that are no UTF-8 (here every byte from 0x80 to 0xff in one name each) stay apart in JSON
// Lines: "loader" as messages show them, "loader_hex" as the bytes they are.
TEST_F(Info, JsonLinesKeepPathsThatAreNoUtf8) {
  pack();
  std::vector<std::string> args = {"info", "--json", "--loader", image.string()};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    // A single byte of 0x80 or above followed by '.' is never valid UTF-8: it is either a
    // continuation byte without a start or a start without its continuation.
    const std::string name = (dir / "img_").string() + static_cast<char>(byte) + ".img";
    fs::copy_file(image, name);
    args.push_back(name);
  }
  const auto lines = run(args).lines();
  // Three words precede the paths in args: info, --json and --loader. That leaves 129 lines, one
  // for the original image and 128 for the copies, and the same offset of 3 pairs each line with
  // its path.
  ASSERT_EQ(lines.size(), args.size() - 3);
  std::set<std::string> shown;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& path = args[i + 3];
    SCOPED_TRACE(escaped(path));
    const json line = json::parse(lines[i]);
    shown.insert(line["loader"].get<std::string>());
    // The original path is ordinary text, so it is shown unchanged and has no "loader_hex"; the
    // key appears only where "loader" cannot carry the bytes.
    if (i == 0) {
      EXPECT_EQ(line["loader"], path);
      EXPECT_FALSE(line.contains("loader_hex"));
      continue;
    }
    EXPECT_EQ(line["loader"], escaped(path));
    std::string bytes;
    const std::string hex = line.at("loader_hex").get<std::string>();
    // Two digits make one byte: "ff" gives 255, which becomes the char with that bit pattern. The
    // comparison with the path then shows that nothing was lost.
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2) bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    EXPECT_EQ(bytes, path);
    EXPECT_TRUE(line["problems"].empty());
  }
  // A set drops duplicates, so equal sizes mean that no two paths were escaped to the same text.
  EXPECT_EQ(shown.size(), lines.size());
}

TEST_F(Info, DamagedImagesNameEveryProblem) {
  struct damage_case {
    const char* name;
    // Kept as a function because it must run after the image has been packed: the offsets are
    // looked up in that very image.
    std::function<void()> damage;
    std::vector<std::string> problems;
    json id_blocks_ok;  // the ok of each id block, in order
  };
  // The chosen offsets show how far the digests reach. The usbplug file has 5000 bytes, so offset
  // 6000 lies in the fill behind it, and 2047 is the last byte of the 2048 in FlashBoot. A change
  // within the FlashHead records breaks two things at once: the block's digest of itself and the
  // digest it holds for FlashData.
  const damage_case cases[] = {
      {"wrong checksum",
       [&] { damage(fs::file_size(image) - 1, false); },
       {},  // the message holds both values; checked below
       {true, true}},
      {"a changed byte in a 471 stage that UsbHead describes",
       [&] { damage(stage_offset("ddr") + 100); },
       {"id block UsbHead: digest of ddr does not match"},
       {false, true}},
      {"a changed byte in the zero fill of the 472 stage",
       [&] { damage(stage_offset("usbplug") + 6000); },
       {"id block UsbHead: digest of usbplug does not match"},
       {false, true}},
      {"a changed byte in a loader stage that FlashHead describes",
       [&] { damage(stage_offset("FlashBoot") + 2047); },
       {"id block FlashHead: digest of FlashBoot does not match"},
       {true, false}},
      {"a changed byte inside the FlashHead block's records",
       [&] { damage(stage_offset("FlashHead") + 120 + 24); },
       {"id block FlashHead: its own digest does not match", "id block FlashHead: digest of FlashData does not match"},
       {true, false}},
  };
  // Each round packs afresh, so the damage of one case does not carry over to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack({"--create_head"});
    c.damage();
    const auto result = info();
    EXPECT_EQ(result.status, command_status::failed);
    const json& r = result.report;
    if (c.problems.empty()) {
      ASSERT_EQ(r["problems"].size(), 1u);
      const auto bytes = read_bytes(image);
      // Both numbers are taken from the damaged file: the stored one from its last four bytes, the
      // computed one over everything before them.
      EXPECT_EQ(r["problems"][0], format_message(msg::CRC_MISMATCH, u32_at(bytes, bytes.size() - 4),
                                                 do_crc32(std::span(bytes).first(bytes.size() - 4))));
      EXPECT_EQ(r["checksum"]["ok"], false);
      EXPECT_NE(r["checksum"]["stored"], r["checksum"]["computed"]);
    } else {
      EXPECT_EQ(r["problems"], c.problems);
      // The checksum was renewed after the damage, so the problems found here can only come from
      // the digests in the id blocks.
      EXPECT_EQ(r["checksum"]["ok"], true);
    }
    ASSERT_EQ(r["id_blocks"].size(), c.id_blocks_ok.size());
    for (std::size_t i = 0; i < c.id_blocks_ok.size(); ++i) EXPECT_EQ(r["id_blocks"][i]["ok"], c.id_blocks_ok[i]);
    EXPECT_EQ(r["entries"].size(), 6u) << "a damaged image is still described";
    for (const auto& problem : r["problems"]) {
      const auto line = "problem         " + problem.get<std::string>();
      EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), line), result.lines.end()) << line;
    }
    // The plural follows the number: one problem ends without an "s", while the case with a
    // changed FlashHead block has two and takes it.
    EXPECT_EQ(result.lines.back(), format_message(msg::INFO_PROBLEMS, r["problems"].size(),
                                                  r["problems"].size() == 1 ? "" : "s"));
  }
}

TEST_F(Info, ATruncatedImageIsDescribedAsFarAsItGoes) {
  pack({"--create_head"});
  // Looked up while the image is still whole; after the cut, info() could still be run but the
  // test needs the offset to decide where to cut.
  const std::uint32_t flash_boot = stage_offset("FlashBoot");
  auto bytes = read_bytes(image);
  bytes.resize(flash_boot + 1000);  // cut inside FlashBoot: its end, FlashHead and the checksum are lost
  write_bytes(image, bytes);
  const auto result = info();
  const json& r = result.report;
  EXPECT_EQ(result.status, command_status::failed);
  EXPECT_EQ(r["tag"], "LDR ");
  EXPECT_EQ(r["entries"].size(), 6u);
  // The last four bytes of the cut file are now stage data, and they are what gets read as the
  // stored checksum. Its value is of no interest, so only the start of that message is compared
  // below.
  EXPECT_EQ(r["checksum"]["ok"], false);
  EXPECT_EQ(r["id_blocks"], json::parse(R"([{"name":"UsbHead","hash":"sha256","ok":true}])"))
      << "the FlashHead block is lost with the end of the image";
  // The checksum problem comes first, then the stages in table order. The entry table lies ahead
  // of the data and survives the cut, so all six entries are listed, and UsbHead can still be
  // verified because its stages are complete.
  ASSERT_EQ(r["problems"].size(), 3u);
  EXPECT_TRUE(r["problems"][0].get<std::string>().starts_with("checking crc failed,crc=0x"));
  EXPECT_EQ(r["problems"][1], "stage FlashBoot reaches past the end of the loader");
  EXPECT_EQ(r["problems"][2], "stage FlashHead reaches past the end of the loader");
}

TEST_F(Info, BrokenStructuresAreNamed) {
  const auto good = build_image({.tag = LDR_TAG,
                                 .stages = {{stage_kind::k471, "ddr", pattern(10, 1)},
                                            {stage_kind::loader, "FlashHead", pattern(2048, 2)}}});
  // Returns a patched copy and leaves the good image alone, so each row has a single defect. The
  // checksum is renewed to keep it out of the expected problems. The values must fit within the
  // image, as the copy is not bounds checked.
  const auto with = [&](std::size_t offset, std::vector<std::uint8_t> values) {
    auto bytes = good;
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<long>(offset));
    renew_crc(bytes);
    return bytes;
  };
  // Keeps 60 bytes of a good image and adds four for a checksum, which makes 64 bytes with a valid
  // tag and a matching checksum that are still fewer than a header needs.
  byte_vector short_file(good.begin(), good.begin() + 60);
  short_file.resize(64);
  renew_crc(short_file);
  const struct {
    const char* name;
    byte_vector image;
    std::vector<std::string> problems;
    // Whether the header could be taken apart, seen from the tag: an unsupported format or a bad
    // entry table still shows it, a wrong tag or a short header leaves it null. Two bytes are too
    // few to judge a tag, so that row gets the length problems and not the tag problem.
    bool header;
  } cases[] = {
      {"bad tag", with(0, {'b', 'o', 'o', 't'}), {msg::TAG_INVALID}, false},  // no image: nothing described
      {"newer format", with(10, {0, 0, 0, 2}), {msg::FORMAT_UNSUPPORTED}, true},
      {"loader entries past the end", with(38, {0xFF, 0xFF, 0, 0}), {msg::ENTRY_TABLE_OUT_OF_RANGE}, true},
      {"too short for a header", short_file, {msg::HEADER_TRUNCATED}, false},
      {"too short for a checksum", {'B', 'O'}, {msg::HEADER_TRUNCATED, msg::FILE_TOO_SHORT_FOR_CRC}, false},
      {"empty", {}, {msg::HEADER_TRUNCATED, msg::FILE_TOO_SHORT_FOR_CRC}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(image, c.image);
    const auto result = info();
    EXPECT_EQ(result.status, command_status::failed);
    EXPECT_EQ(result.report["problems"], c.problems);
    EXPECT_EQ(result.report["tag"].is_null(), !c.header);
  }
}

// The names differ only in letter case, so this also shows that FlashHead is recognized without
// regard to it. With two candidates the certificate is null, neither true nor false.
TEST_F(Info, TwoFlashHeadStagesAreAProblem) {
  write_bytes(image, build_image({.stages = {{stage_kind::loader, "FlashHead", pattern(2048, 1)},
                                             {stage_kind::loader, "flashhead", pattern(2048, 2)}}}));
  const auto result = info();
  EXPECT_EQ(result.report["problems"], json::array({msg::MANY_FLASHHEADS}));
  EXPECT_EQ(result.report["certificate"], nullptr);
}

TEST_F(Info, AFileThatCannotBeReadIsAProblemInBothForms) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // would block a reader that waits for a writer
  const struct {
    const char* name;
    fs::path path;
    std::string problem;
  } cases[] = {
      {"missing", dir / "nope.img", (dir / "nope.img").string() + " is not existed"},
      {"a directory", dir.path(), dir.path().string() + " is a directory, not a loader"},
      {"a FIFO", dir / "fifo", (dir / "fifo").string() + " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto as_json = run({"info", "--loader", c.path.string(), "--json"});
    EXPECT_EQ(as_json.status, command_status::failed);
    // Even without a readable file the object has its full set of keys, so a program reading the
    // output needs no special case: the reason stands in "problems".
    json r = json::parse(as_json.out);
    EXPECT_EQ(r["loader"], c.path.string());
    r.erase("loader");
    EXPECT_EQ(keys_of(r), JSON_KEYS);
    EXPECT_EQ(r["problems"], json::array({c.problem}));
    EXPECT_EQ(r["tag"], nullptr);
    const auto text = run({"info", "--loader", c.path.string()});
    EXPECT_EQ(text.status, command_status::failed);
    EXPECT_EQ(text.lines().back(), "loader has 1 problem.");
  }
}

// Counts the bytes read, whichever way they are asked for.
class counting_image final : public image_reader {
 public:
  explicit counting_image(std::span<const std::uint8_t> bytes) : image_(bytes) {}
  std::uint64_t size() const override { return image_.size(); }
  result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    bytes_read += buffer.size();
    return image_.read_at(offset, buffer);
  }
  mutable std::uint64_t bytes_read = 0;

 private:
  memory_image image_;
};

TEST_F(Info, BlocksDescribingOneStageManyTimesReadItOnce) {
  // A packed image whose FlashHead entry is repeated 200 times, all on the same block: every copy is
  // a block describing FlashData and FlashBoot, and each of them is read for its digest only once.
  pack({"--create_head"});
  const auto packed = read_bytes(image);
  const auto layout = decode_layout(packed);
  ASSERT_TRUE(layout);
  constexpr std::size_t HEADS = 200;
  std::vector<loader_entry> entries;
  for (const auto& located : layout->entries) entries.push_back(located.entry);
  // The last entry is FlashHead, as --create_head puts it at the end of the table; 199 more copies
  // make 200 in all.
  entries.insert(entries.end(), HEADS - 1, entries.back());
  // The longer table pushes the data back by 199 entries, so every offset has to grow by that
  // amount to keep pointing at the same bytes.
  for (auto& entry : entries) entry.data_offset += static_cast<std::uint32_t>((HEADS - 1) * ENTRY_SIZE);
  loader_header header = layout->header;
  // The copies are all loader entries, so only the third count grows; the header has to agree with
  // the table written after it.
  set_entry_groups(header, header.entry471_count, header.entry472_count, header.loader_count + HEADS - 1);
  byte_vector hostile;
  const auto head_bytes = encode_header(header);
  hostile.insert(hostile.end(), head_bytes.begin(), head_bytes.end());
  for (const auto& entry : entries) {
    const auto entry_bytes = encode_entry(entry);
    hostile.insert(hostile.end(), entry_bytes.begin(), entry_bytes.end());
  }
  // Computed with the old number of entries, since it is the position in the packed file where the
  // table ends and the data begins.
  const auto data_start = static_cast<std::ptrdiff_t>(HEAD_SIZE + ENTRY_SIZE * layout->entries.size());
  hostile.insert(hostile.end(), packed.begin() + data_start, packed.end());  // the stages and a checksum
  renew_crc(hostile);

  const counting_image counted(hostile);
  const auto report = describe_image(counted);
  ASSERT_EQ(report.id_blocks.size(), HEADS + 1);  // UsbHead and every FlashHead entry
  for (const auto& block : report.id_blocks) EXPECT_TRUE(block.ok) << block.name;
  // 199 overlaps between the 200 copies and one problem for having more than one FlashHead make
  // 200.
  ASSERT_EQ(report.problems.size(), HEADS);  // more than one FlashHead, and each copy overlapping another
  EXPECT_EQ(report.problems.front(), "stages FlashHead and FlashHead overlap in the loader");
  // The checksum reads the image once and every entry's first 2048 bytes are looked at for a block;
  // digesting FlashData and FlashBoot again for every block would read about 1.2 MB more.
  EXPECT_LE(counted.bytes_read, 2 * hostile.size() + entries.size() * IDB_SIZE);
}

// --digests gives each entry the SHA-256 of the file unpack writes for it, in both forms, however
// the stage is stored; without it neither form has a digest.
TEST_F(Info, DigestsAreThoseOfTheFilesUnpackWrites) {
  // Hashes the file with OpenSSL, independently of info. The byte is widened to unsigned because a
  // stream would print a uint8_t as a character, and the width is set again for every byte since
  // it lasts for one output only: 0x0A gives "0a".
  const auto file_sha256 = [](const fs::path& path) {
    const auto bytes = read_bytes(path);
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    ::SHA256(bytes.data(), bytes.size(), digest);
    std::ostringstream hex;
    for (const auto byte : digest) hex << std::hex << std::setw(2) << std::setfill('0') << unsigned{byte};
    return hex.str();
  };
  // Enciphered stages, 471 stages stored plain, and id blocks that use SHA-512. In the last case
  // the digest of an entry is still expected to be SHA-256, since --hash_type concerns the id
  // blocks.
  const std::vector<std::string> packs[] = {{}, {"--rc4_471_off"}, {"--create_head", "--hash_type", "sha512"}};
  for (const auto& extra : packs) {
    SCOPED_TRACE(extra.empty() ? "enciphered" : extra.front());
    pack(extra);
    const fs::path out = dir / "out";
    // Emptied for each round, so a file left by the previous unpack cannot stand in for one that
    // was not written this time.
    fs::remove_all(out);
    fs::create_directory(out);
    ASSERT_EQ(run({"unpack", "--loader", image.string(), "--output", out.string()}).status, command_status::finished);
    const auto text = run({"info", "--loader", image.string(), "--digests"});
    const auto lines = text.lines();
    const auto as_json = json::parse(run({"info", "--loader", image.string(), "--digests", "--json"}).out);
    EXPECT_EQ(text.status, command_status::finished);
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_FALSE(as_json["entries"].empty());
    for (const auto& entry : as_json["entries"]) {
      const std::string name = entry["name"];
      const std::string digest = file_sha256(out / (name + ".bin"));
      EXPECT_EQ(entry["sha256"], digest) << name;
      // Exactly one line may end with the digest, after two blanks; this also relies on no two
      // stages having the same content.
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.ends_with("  " + digest); }),
                1)
          << name;
    }
    const auto plain = json::parse(run({"info", "--loader", image.string(), "--json"}).out);
    for (const auto& entry : plain["entries"]) EXPECT_EQ(keys_of(entry), ENTRY_KEYS);
    const auto plain_text = run({"info", "--loader", image.string()}).out;
    // The text form has no keys to compare, so the absence of digests is checked by searching the
    // whole output for that of ddr.
    EXPECT_EQ(plain_text.find(file_sha256(out / "ddr.bin")), std::string::npos);
  }
}

}  // namespace
}  // namespace ldr::test
