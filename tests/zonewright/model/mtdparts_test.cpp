#include "mtdparts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zonewright {
namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * 1024;

TEST(CmdlinePattern, FindsTheListAfterTheDevicePartAndKeepsTheTail) {
  const struct {
    const char* line;
    std::optional<std::string> list;  // nullopt: the line does not match
    std::string tail;
  } cases[] = {
      {"CMDLINE:mtdparts=dev:0x800@0x800(uboot)", "0x800@0x800(uboot)", ""},
      {"cmdline: console=ttyS2,115200 MtdParts=qv:a,b", "a,b", ""},
      {"CMDLINE:mtdparts=dev:", "", ""},
      {"CMDLINE:mtdparts=dev:x:y", "x:y", ""},
      {"CMDLINE:mtdparts:0x1@0x2(a)", "0x1@0x2(a)", ""},
      {"CMDLINE:mtdparts=d:0x1@0x2(a) root=/dev/mmcblk0p8 rw", "0x1@0x2(a)", " root=/dev/mmcblk0p8 rw"},
      {"CMDLINE:mtdparts=d:0x1@0x2(a), 0x1@0x3(b)", "0x1@0x2(a), 0x1@0x3(b)", ""},
      {"CMDLINE:mtdparts=d:0x1@0x2(a) ,0x1@0x3(b)", "0x1@0x2(a) ,0x1@0x3(b)", ""},
      {"CMDLINE:mtdparts=d:0x1@0x2(my part) quiet", "0x1@0x2(my part)", " quiet"},
      {"CMDLINE:mtdparts=d: 0x1@0x2(a)\tquiet", " 0x1@0x2(a)", "\tquiet"},
      {"CMDLINE mtdparts dev", std::nullopt, ""},
      {"CMDLINE:mtdparts=dev", std::nullopt, ""},
      {"CMDLINE: console=ttyS2", std::nullopt, ""},
      {"CMDLIN:mtdparts=dev:a", std::nullopt, ""},
      {"XCMDLINE:mtdparts=dev:a", std::nullopt, ""},
      {"# CMDLINE:mtdparts=dev:a", std::nullopt, ""},
      {"CMDLINEmtdparts:", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string_view line = c.line;
    const auto match = MatchCmdline(line);
    ASSERT_EQ(match.has_value(), c.list.has_value());
    if (!match) continue;
    EXPECT_EQ(line.substr(match->list_begin, match->list_end - match->list_begin), *c.list);
    EXPECT_EQ(line.substr(match->list_end), c.tail);
  }
}

TEST(EntryPattern, SplitsAtTheLastParenthesisAndTheLastAtBeforeIt) {
  const struct {
    const char* piece;
    bool matches;
    const char* size;
    const char* offset;
    const char* name;
  } cases[] = {
      {"0x800@0x800(uboot)", true, "0x800", "0x800", "uboot"},
      {"-@0x1000(userdata:grow)", true, "-", "0x1000", "userdata:grow"},
      {" 0x400@0xc00(b)", true, " 0x400", "0xc00", "b"},
      {"1@2(a@b)", true, "1", "2", "a@b"},
      {"1@2@3(a)", true, "1@2", "3", "a"},
      {"1@2(x)(y)", true, "1", "2(x)", "y"},
      {"1@2(a)b)", true, "1", "2", "a)b"},
      {"1@2()", true, "1", "2", ""},
      {"0x800@0x800(uboot", false, "", "", ""},
      {"0x800@0x800(uboot) ", false, "", "", ""},
      {"0x800(uboot)", false, "", "", ""},
      {"1(a)@2", false, "", "", ""},
      {"uboot", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    const auto entry = MatchEntry(c.piece);
    ASSERT_EQ(entry.has_value(), c.matches);
    if (!entry) continue;
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->offset, c.offset);
    EXPECT_EQ(entry->name, c.name);
  }
}

TEST(PartitionList, EntriesBecomeRecordsWithHiddenGapRecords) {
  const struct {
    const char* list;
    std::vector<PartitionRecord> records;
  } cases[] = {
      {"0x800@0x800(uboot),-@0x1000(userdata)",
       {{"uboot", MB, MB, false}, {"userdata", 2 * MB, GROW_SIZE, false}}},
      {"0x400@0x800(a),0x400@0x1000(b)",
       {{"a", MB, 512 * KB, false}, {"", MB + 512 * KB, 512 * KB, true}, {"b", 2 * MB, 512 * KB, false}}},
      {"0x400@0x800(a), 0x400@0xc00(b)", {{"a", MB, 512 * KB, false}, {"b", MB + 512 * KB, 512 * KB, false}}},
      // A grow partition at 0 followed by entries: no gap record with a negative offset.
      {"-@0(all),0x800@0x800(b)", {{"all", 0, GROW_SIZE, false}, {"b", MB, MB, false}}},
      // A grow partition elsewhere followed by an entry: its end counts as its offset less 1.
      {"-@0x800(all),0x800@0x1000(b)",
       {{"all", MB, GROW_SIZE, false}, {"", MB - 1, MB + 1, true}, {"b", 2 * MB, MB, false}}},
      {"0x800@0x800(a),0x800@0x800(b)", {{"a", MB, MB, false}, {"b", MB, MB, false}}},
      {"0x1@0x0(odd),0x2@0x1(next)", {{"odd", 0, 512, false}, {"next", 512, 1024, false}}},
      {"", {}},
      {"garbage", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const auto table = ParsePartitionList(c.list);
    ASSERT_TRUE(table) << table.error().full_text();
    EXPECT_EQ(table->records, c.records);
  }
}

TEST(PartitionList, PiecesThatAreNotEntriesAreReturnedButBlankOnesAreNot) {
  const auto table = ParsePartitionList("0x800@0x800(a),bogus, ,0x1@0x2(b,c),-@0x1000(z),");
  ASSERT_TRUE(table) << table.error().full_text();
  EXPECT_EQ(table->dropped_pieces, (std::vector<std::string>{"bogus", "0x1@0x2(b", "c)"}));
  ASSERT_EQ(table->records.size(), 2u);
  EXPECT_EQ(table->records[0].name, "a");
  EXPECT_EQ(table->records[1].name, "z");
}

TEST(PartitionList, AnEntryThatCannotBeReadFailsNamingThePiece) {
  const struct {
    const char* list;
    const char* piece;
  } cases[] = {
      {"0x800@0x800(a),0x800@0xZZ(b)", "0x800@0xZZ(b)"},
      {"0x800@010(a)", "0x800@010(a)"},
      {"big@0x800(a)", "big@0x800(a)"},
      {"@0x800(a)", "@0x800(a)"},
      {"0x800@-0x800(a)", "0x800@-0x800(a)"},
      {"-0x800@0x800(a)", "-0x800@0x800(a)"},
      {"0x800@0x4000000000000000(a)", "0x800@0x4000000000000000(a)"},
      {"0x3FFFFFFFFFFFFF@0x3FFFFFFFFFFFFF(a)", "0x3FFFFFFFFFFFFF@0x3FFFFFFFFFFFFF(a)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const auto table = ParsePartitionList(c.list);
    ASSERT_FALSE(table);
    EXPECT_NE(table.error().full_text().find(c.piece), std::string::npos) << table.error().full_text();
  }
}

TEST(PartitionList, EntriesAreWrittenWithEightUpperCaseHexDigitsOfSectors) {
  EXPECT_EQ(EntryText({"uboot", MB, MB, false}), "0x00000800@0x00000800(uboot)");
  EXPECT_EQ(EntryText({"userdata:grow", 0xC00 * 512, GROW_SIZE, false}), "-@0x00000C00(userdata:grow)");
  EXPECT_EQ(EntryText({"big", 0x123456789 * 512LL, 0xABCDEF * 512LL, false}), "0x00ABCDEF@0x123456789(big)");
  EXPECT_EQ(PartitionListText({{"a", 0, 512 * KB, false}, {"b", 512 * KB, MB, false}}),
            "0x00000400@0x00000000(a),0x00000800@0x00000400(b)");
  EXPECT_EQ(PartitionListText({}), "");
}

}  // namespace
}  // namespace zonewright
