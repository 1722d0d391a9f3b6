// ins_cert and del_cert on images laid out in any way: the FlashHead stage's neighbours move by where
// their data lies, never by where their entry stands in the table; a layout whose bytes an edit
// could not keep, or an offset that would pass 4 GiB, is refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "cert_stage.h"
#include "checksum.h"
#include "cipher.h"
#include "command_runs.h"
#include "image_report.h"
#include "le_codec.h"
#include "laid_out_image.h"
#include "memory_edits.h"
#include "messages.h"
#include "report.h"
#include "test_support.h"

namespace ldr::test {
namespace {

const byte_vector ID_BLOCK = pattern(2048, 40);

byte_vector cert_of(std::uint8_t seed) {
  byte_vector cert = pattern(CERT_SIZE, seed);
  const std::string tag = "QVPK";
  std::copy(tag.begin(), tag.end(), cert.begin());
  return cert;
}

byte_vector concat(byte_vector a, const byte_vector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A stage as the image reader gives it back: its name and its stored bytes, deciphered.
struct stage_content {
  std::string name;
  byte_vector bytes;
  bool operator==(const stage_content&) const = default;
};

std::vector<stage_content> stages_of(const byte_vector& image) {
  const memory_image reader(image);
  const auto layout = decode_layout(reader);
  EXPECT_TRUE(layout.has_value());
  std::vector<stage_content> stages;
  if (!layout) return stages;
  for (const auto& located : layout->entries) {
    byte_vector bytes(located.entry.data_size);
    EXPECT_TRUE(reader.read_at(located.entry.data_offset, bytes).has_value());
    apply_stage_cipher(located.kind, layout->header.rc4_471_flag != 0, bytes);
    stages.push_back({decode_name(located.entry.name), std::move(bytes)});
  }
  return stages;
}

// The image passes the reader's checks and info finds no problem in it.
void expect_whole(const byte_vector& image) {
  EXPECT_TRUE(check_image(image).has_value());
  const auto report = describe_image(memory_image(image));
  EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems.front());
}

// A 471, a 472 and three loader stages; the FlashHead stage stands at `flashhead` among the loader
// stages and holds an ID block, with a certificate or without.
std::vector<stage_description> five_stages(std::size_t flashhead, bool with_cert) {
  std::vector<stage_description> loaders = {{stage_kind::loader, "FlashData", pattern(4000, 3)},
                                            {stage_kind::loader, "FlashBoot", pattern(6000, 4)}};
  const byte_vector head = with_cert ? concat(ID_BLOCK, cert_of(30)) : ID_BLOCK;
  loaders.insert(loaders.begin() + static_cast<std::ptrdiff_t>(flashhead), {stage_kind::loader, "FlashHead", head});
  std::vector<stage_description> stages = {{stage_kind::k471, "ddr", pattern(3000, 1)},
                                           {stage_kind::k472, "usbplug", pattern(2048, 2)}};
  stages.insert(stages.end(), loaders.begin(), loaders.end());
  return stages;
}

struct layout_case {
  std::string name;
  laid_out_description description;
  std::size_t flashhead;  // index in the table
  bool with_cert;
};

// Every combination: the FlashHead entry first, in the middle and last among the loader entries;
// the data in table order, in reverse and with the FlashHead stage's data first; the entry table
// before and after the data; the FlashHead stage of 2048 and of 4096 bytes.
std::vector<layout_case> layouts() {
  const struct {
    std::string name;
    std::function<std::vector<std::size_t>(std::size_t flashhead)> order;
  } orders[] = {
      {"data in table order", [](std::size_t) { return std::vector<std::size_t>{0, 1, 2, 3, 4}; }},
      {"data in reverse", [](std::size_t) { return std::vector<std::size_t>{4, 3, 2, 1, 0}; }},
      {"flashhead data first",
       [](std::size_t flashhead) {
         std::vector<std::size_t> order = {flashhead};
         for (std::size_t i = 0; i < 5; ++i) {
           if (i != flashhead) order.push_back(i);
         }
         return order;
       }},
  };
  std::vector<layout_case> cases;
  for (std::size_t position = 0; position < 3; ++position) {
    for (const auto& order : orders) {
      for (const bool table_after_data : {false, true}) {
        for (const bool with_cert : {false, true}) {
          const std::size_t flashhead = 2 + position;
          cases.push_back({"flashhead entry " + std::to_string(position) + ", " + order.name +
                               (table_after_data ? ", table after the data" : ", table before the data") +
                               (with_cert ? ", 4096-byte flashhead" : ", 2048-byte flashhead"),
                           {five_stages(position, with_cert), order.order(flashhead), table_after_data},
                           flashhead,
                           with_cert});
        }
      }
    }
  }
  return cases;
}

TEST(CertLayouts, EditsKeepEveryStageWhereverItLies) {
  const byte_vector cert = cert_of(50);
  for (const auto& c : layouts()) {
    SCOPED_TRACE(c.name);
    const byte_vector original = build_laid_out_image(c.description);
    ASSERT_TRUE(check_image(original).has_value());
    auto expected = stages_of(original);
    ASSERT_EQ(expected[c.flashhead].name, "FlashHead");

    const auto inserted = insert_cert(original, cert);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
    expect_whole(*inserted);
    EXPECT_EQ(inserted->size(), original.size() + (c.with_cert ? 0 : 2048));
    expected[c.flashhead].bytes = concat(ID_BLOCK, cert);
    EXPECT_EQ(stages_of(*inserted), expected);

    const auto removed = delete_cert(*inserted);
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    ASSERT_TRUE(removed->has_value());
    expect_whole(**removed);
    expected[c.flashhead].bytes = ID_BLOCK;
    EXPECT_EQ(stages_of(**removed), expected);
    if (c.with_cert) {
      EXPECT_EQ(**removed, delete_cert(original).value().value()) << "the certificate it held was not cut alike";
    } else {
      EXPECT_EQ(**removed, original) << "del_cert did not undo ins_cert";
    }
  }
}

// `image` with one entry changed through the entry codec, and a renewed checksum.
byte_vector with_entry(byte_vector image, std::size_t index, const std::function<void(loader_entry&)>& change) {
  const auto located = decode_layout(image).value().entries.at(index);
  loader_entry entry = located.entry;
  change(entry);
  const auto encoded = encode_entry(entry);
  std::copy(encoded.begin(), encoded.end(), image.begin() + static_cast<std::ptrdiff_t>(located.entry_offset));
  renew_crc(image);
  return image;
}

byte_vector with_header(byte_vector image, const std::function<void(loader_header&)>& change) {
  loader_header header = decode_header(std::span<const std::uint8_t>(image).first<HEAD_SIZE>());
  change(header);
  const auto encoded = encode_header(header);
  std::copy(encoded.begin(), encoded.end(), image.begin());
  renew_crc(image);
  return image;
}

byte_vector with_bad_checksum(byte_vector image) {
  image[image.size() - 1] ^= 0xFF;
  return image;
}

std::string crc_message_of(const byte_vector& image) {
  const auto body = std::span(image).first(image.size() - CRC_SIZE);
  return format_message(msg::CRC_MISMATCH, u32_at(image, image.size() - CRC_SIZE), do_crc32(body));
}

std::vector<std::string> edit_command(const std::string& command, const fs::path& loader, const fs::path& cert) {
  if (command == "ins_cert") return {"ins_cert", "--loader", loader.string(), "--cert", cert.string()};
  if (command == "del_cert") return {"del_cert", "--loader", loader.string()};
  return {"change_ver", "--loader", loader.string(), "--loader_ver", "2.0"};
}

// Each refusal names its reason on the last line and leaves the file byte for byte as it was; the
// same image with a wrong checksum is refused for its checksum instead, whatever the plan found.
TEST(CertLayouts, RefusedLayoutsLeaveTheFileAlone) {
  // ddr, usbplug, FlashData, FlashHead, FlashBoot; the table before the data, in table order.
  const auto image_of = [](bool with_cert) {
    return build_laid_out_image({five_stages(1, with_cert), {0, 1, 2, 3, 4}, false});
  };
  const byte_vector bare = image_of(false);
  const byte_vector with_cert = image_of(true);
  const auto head_of = [](const byte_vector& image) { return decode_layout(image).value().entries[3].entry; };
  const auto inside_head = [&](const byte_vector& image) {
    return with_entry(image, 0, [&](loader_entry& e) { e.data_offset = head_of(image).data_offset + 1024; });
  };
  const auto across_head = [&](const byte_vector& image) {
    return with_entry(image, 2, [&](loader_entry& e) { e.data_size += head_of(image).data_size + 2048; });
  };
  const auto head_over_table = [](const byte_vector& image) {
    return with_entry(image, 3, [](loader_entry& e) { e.data_offset = HEAD_SIZE; });
  };
  const auto stage_over_header = [](const byte_vector& image) {
    return with_entry(image, 1, [](loader_entry& e) { e.data_offset = 0; });
  };
  const auto tables_overlap = [](const byte_vector& image) {
    return with_header(image, [](loader_header& h) { h.entry472_offset = h.entry471_offset; });
  };
  byte_vector header_only(bare.begin(), bare.begin() + 50);
  header_only.resize(header_only.size() + CRC_SIZE);
  renew_crc(header_only);

  const struct {
    std::string name;
    std::string command;
    byte_vector image;
    std::string message;
  } cases[] = {
      {"a 471 stage inside the flashhead stage", "ins_cert", inside_head(bare),
       format_message(msg::STAGE_OVERLAPS_FLASHHEAD, "ddr")},
      {"a 471 stage inside the flashhead stage", "del_cert", inside_head(with_cert),
       format_message(msg::STAGE_OVERLAPS_FLASHHEAD, "ddr")},
      {"a stage across the flashhead stage", "ins_cert", across_head(bare),
       format_message(msg::STAGE_OVERLAPS_FLASHHEAD, "FlashData")},
      {"a stage across the flashhead stage", "del_cert", across_head(with_cert),
       format_message(msg::STAGE_OVERLAPS_FLASHHEAD, "FlashData")},
      {"the flashhead stage over the entry table", "ins_cert", head_over_table(bare),
       format_message(msg::STAGE_OVERLAPS_ENTRIES, "FlashHead")},
      {"the flashhead stage over the entry table", "del_cert", head_over_table(with_cert),
       format_message(msg::STAGE_OVERLAPS_ENTRIES, "FlashHead")},
      {"a stage over the header", "ins_cert", stage_over_header(bare),
       format_message(msg::STAGE_OVERLAPS_ENTRIES, "usbplug")},
      {"entry tables over each other", "ins_cert", tables_overlap(bare), msg::ENTRY_TABLES_OVERLAP},
      {"entry tables over each other", "del_cert", tables_overlap(with_cert), msg::ENTRY_TABLES_OVERLAP},
      {"shorter than its header", "change_ver", header_only, msg::HEADER_TRUNCATED},
  };
  for (const auto& c : cases) {
    for (const bool bad_checksum : {false, true}) {
      SCOPED_TRACE(c.command + ": " + c.name + (bad_checksum ? ", wrong checksum" : ""));
      temp_dir dir;
      const auto loader = dir / "loader.img";
      const byte_vector image = bad_checksum ? with_bad_checksum(c.image) : c.image;
      write_bytes(loader, image);
      write_bytes(dir / "c.cert", cert_of(60));

      const auto result = run(edit_command(c.command, loader, dir / "c.cert"));

      ASSERT_FALSE(result.lines().empty());
      EXPECT_EQ(result.lines().back(), bad_checksum ? crc_message_of(image) : c.message);
      EXPECT_NE(result.err.find("checking the image"), std::string::npos) << result.err;
      EXPECT_EQ(read_bytes(loader), image);
    }
  }
}

// A layout by hand: a FlashHead stage of `head_size` bytes at 0x1000 and a FlashBoot stage at
// `boot_offset`; their table at 102 or, when `table_offset` is given, there.
image_layout two_loaders(std::uint32_t head_size, std::uint32_t boot_offset, std::uint32_t table_offset = HEAD_SIZE) {
  image_layout layout;
  layout.header.tag = BOOT_TAG;
  layout.header.entry471_offset = table_offset;
  layout.header.entry472_offset = table_offset;
  layout.header.loader_offset = table_offset;
  layout.header.loader_count = 2;
  loader_entry head;
  head.type = ENTRYLOADER;
  head.name = encode_name("FlashHead").value();
  head.data_offset = 0x1000;
  head.data_size = head_size;
  loader_entry boot = head;
  boot.name = encode_name("FlashBoot").value();
  boot.data_offset = boot_offset;
  boot.data_size = PAGE_SIZE;
  layout.entries = {{stage_kind::loader, table_offset, head}, {stage_kind::loader, table_offset + ENTRY_SIZE, boot}};
  return layout;
}

// Offsets are stored in 32 bits: one that an edit would move past 0xFFFFFFFF is refused, the last
// one that fits is written exactly.
TEST(CertLayouts, OffsetsMovedPastFourGiBAreRefused) {
  const struct {
    std::string name;
    image_layout layout;
    std::uint32_t new_size;
    std::string message;             // empty: the layout is resized
    std::uint32_t boot_offset;       // after the edit
    std::uint32_t table_offset;      // after the edit
  } cases[] = {
      {"stage moved to the last offset", two_loaders(2048, 0xFFFFF7FF), 4096, "", 0xFFFFFFFF, HEAD_SIZE},
      {"stage moved one byte further", two_loaders(2048, 0xFFFFF800), 4096,
       format_message(msg::STAGE_BEYOND_4GIB, "FlashBoot"), 0, 0},
      {"table moved to the last offset", two_loaders(2048, 0x2000, 0xFFFFF7FF), 4096, "", 0x2800, 0xFFFFFFFF},
      {"table moved one byte further", two_loaders(2048, 0x2000, 0xFFFFF800), 4096, msg::ENTRY_TABLE_BEYOND_4GIB,
       0, 0},
      {"removal from the last offset", two_loaders(4096, 0xFFFFFFFF, 0xFFFFFF00), 2048, "", 0xFFFFF7FF, 0xFFFFF700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resized = resize_flashhead(c.layout, 0, c.new_size);
    if (!c.message.empty()) {
      ASSERT_FALSE(resized.has_value());
      EXPECT_EQ(resized.error().message, c.message);
      continue;
    }
    ASSERT_TRUE(resized.has_value()) << resized.error().message;
    EXPECT_EQ(resized->entries[0].entry.data_size, c.new_size);
    EXPECT_EQ(resized->entries[0].entry.data_offset, 0x1000u);
    EXPECT_EQ(resized->entries[1].entry.data_offset, c.boot_offset);
    EXPECT_EQ(resized->header.loader_offset, c.table_offset);
    EXPECT_EQ(resized->header.entry471_offset, c.table_offset) << "an empty table moves with the others";
  }
}

// A sparse file over 4 GiB: the header and the entries at its start, the FlashBoot stage near 4 GiB.
// Planning reads the header and the entries alone, so the range is checked without a pass over the
// whole file.
TEST(CertLayouts, ASparseImageOverFourGiBIsPlannedWithoutWrapping) {
  const struct {
    std::uint32_t boot_offset;
    std::string message;  // empty: planned, the FlashBoot stage at the last offset
  } cases[] = {{0xFFFFF7FF, ""}, {0xFFFFF900, format_message(msg::STAGE_BEYOND_4GIB, "FlashBoot")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boot_offset);
    temp_dir dir;
    const auto loader = dir / "big.img";
    const image_layout layout = two_loaders(2048, c.boot_offset);
    byte_vector start;
    const auto head = encode_header(layout.header);
    start.insert(start.end(), head.begin(), head.end());
    for (const auto& located : layout.entries) {
      const auto entry = encode_entry(located.entry);
      start.insert(start.end(), entry.begin(), entry.end());
    }
    write_bytes(loader, start);
    fs::resize_file(loader, std::uint64_t{c.boot_offset} + PAGE_SIZE + CRC_SIZE);
    const auto file = qv::input_file::open(loader);
    ASSERT_TRUE(file.has_value());

    const auto edit = plan_cert_insert(file_image(*file), cert_of(70));

    if (!c.message.empty()) {
      ASSERT_FALSE(edit.has_value());
      EXPECT_EQ(edit.error().message, c.message);
      continue;
    }
    ASSERT_TRUE(edit.has_value()) << edit.error().message;
    const auto boot_patch = std::find_if(edit->patches.begin(), edit->patches.end(),
                                         [](const image_patch& p) { return p.offset == HEAD_SIZE + ENTRY_SIZE; });
    ASSERT_NE(boot_patch, edit->patches.end());
    EXPECT_EQ(decode_entry(std::span<const std::uint8_t>(boot_patch->bytes).first<ENTRY_SIZE>()).data_offset,
              0xFFFFFFFFu);
  }
}

// An image of `size` bytes, zero but for a few pieces, held without its zeros.
class sparse_image final : public image_reader {
 public:
  using piece = std::pair<std::uint64_t, byte_vector>;  // offset, bytes
  sparse_image(std::uint64_t size, std::vector<piece> pieces) : size_(size), pieces_(std::move(pieces)) {}
  std::uint64_t size() const override { return size_; }
  result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    for (const auto& [at, bytes] : pieces_) {
      const std::uint64_t begin = std::max(at, offset);
      const std::uint64_t end = std::min(at + bytes.size(), offset + buffer.size());
      if (begin >= end) continue;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(begin - at), end - begin,
                  buffer.begin() + static_cast<std::ptrdiff_t>(begin - offset));
    }
    return {};
  }

 private:
  std::uint64_t size_;
  std::vector<piece> pieces_;
};

// The whole edit on an image over 4 GiB whose checksum matches: the refusal is what is reported,
// and no output is opened.
TEST(CertLayouts, AnImageOverFourGiBIsRefusedBeforeAnythingIsWritten) {
  const image_layout layout = two_loaders(2048, 0xFFFFF900);
  byte_vector start;
  const auto head = encode_header(layout.header);
  start.insert(start.end(), head.begin(), head.end());
  for (const auto& located : layout.entries) {
    const auto entry = encode_entry(located.entry);
    start.insert(start.end(), entry.begin(), entry.end());
  }
  const std::uint64_t body = std::uint64_t{0xFFFFF900} + PAGE_SIZE;
  std::uint32_t crc = 0;
  ASSERT_TRUE(sparse_image(body, {{0, start}})
                  .read_pieces(0, body, [&](std::span<const std::uint8_t> piece) { crc = do_crc32(piece, crc); })
                  .has_value());
  byte_vector crc_bytes(CRC_SIZE);
  put_le<std::uint32_t>(crc_bytes, 0, crc);
  const sparse_image image(body + CRC_SIZE, {{0, start}, {body, crc_bytes}});
  const byte_vector cert = cert_of(80);
  bool opened = false;

  const auto edited = edit_image(
      image, [&](const image_reader& source) -> result<std::optional<image_edit>> { return plan_cert_insert(source, cert); },
      [&]() -> result<std::unique_ptr<edit_output>> {
        opened = true;
        return fail("no output here");
      },
      {"checking", "writing"});

  ASSERT_FALSE(edited.has_value());
  EXPECT_EQ(edited.error().message, format_message(msg::STAGE_BEYOND_4GIB, "FlashBoot"));
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace ldr::test
