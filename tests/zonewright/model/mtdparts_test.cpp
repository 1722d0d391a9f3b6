#include "mtdparts.h"

#include <gtest/gtest.h>

#include <random>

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
      // The kernel's argument ends at the blank, also before a ",": the rest is the tail.
      {"CMDLINE:mtdparts=d:0x1@0x2(a) ,0x1@0x3(b)", "0x1@0x2(a)", " ,0x1@0x3(b)"},
      // A value in quotes ends at its closing quote.
      {"CMDLINE:mtdparts=\"d:0x800@0x2000(a),-@0x2800(b)\" rootwait", "0x800@0x2000(a),-@0x2800(b)", "\" rootwait"},
      {"CMDLINE:x \"mtdparts=d:0x800@0x2000(a),-@0x2800(b)\" rootwait", "0x800@0x2000(a),-@0x2800(b)", "\" rootwait"},
      {"CMDLINE:mtdparts=d:0x1@0x2(my part) quiet", "0x1@0x2(my part)", " quiet"},
      {"CMDLINE:mtdparts=d: 0x1@0x2(a)\tquiet", " 0x1@0x2(a)", "\tquiet"},
      {"CMDLINE mtdparts dev", std::nullopt, ""},
      {"CMDLINE:mtdparts=dev", std::nullopt, ""},
      {"CMDLINE: console=ttyS2", std::nullopt, ""},
      {"CMDLIN:mtdparts=dev:a", std::nullopt, ""},
      {"XCMDLINE:mtdparts=dev:a", std::nullopt, ""},
      {"# CMDLINE:mtdparts=dev:a", std::nullopt, ""},
      {"CMDLINEmtdparts:", "", ""},
      // The list ends where the kernel's ends: after any complete entry, before another argument.
      {"CMDLINE:mtdparts=d:0x800@0(a),0x10(b) quiet", "0x800@0(a),0x10(b)", " quiet"},
      {"CMDLINE:mtdparts=d:0x800@0(a),-(b) rootwait", "0x800@0(a),-(b)", " rootwait"},
      {"CMDLINE:mtdparts=d:0x800(boot)ro quiet", "0x800(boot)ro", " quiet"},
      {"CMDLINE:mtdparts=d:0x800,0x400@0x1000 quiet", "0x800,0x400@0x1000", " quiet"},
      {"CMDLINE:mtdparts=d:0x800 ro", "0x800", " ro"},
      // Another device's list after ";" is kept; a ";" inside a name is the name's.
      {"CMDLINE:mtdparts=d:0x1@0(a);e:0x2@0(b) quiet", "0x1@0(a)", ";e:0x2@0(b) quiet"},
      {"CMDLINE:mtdparts=d:0x1@0(a;b) quiet", "0x1@0(a;b)", " quiet"},
      // Blanks between a size or offset and the "@" or "(" that goes on with it stay in the entry.
      {"CMDLINE:mtdparts=d:0x800 @0x800(a) quiet", "0x800 @0x800(a)", " quiet"},
      {"CMDLINE:mtdparts=d:0x800@0x800 (a) quiet", "0x800@0x800 (a)", " quiet"},
      {"CMDLINE:mtdparts=d:- (a)", "- (a)", ""},
      {"CMDLINE:mtdparts=d:0x800@0x800 quiet", "0x800@0x800", " quiet"},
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
      // A name the kernel reads whole from its first "(", numbers before it: it holds a "(".
      {"0x800@0x800(a(b)", true, "0x800", "0x800", "a(b"},
      {"0x800(a(b)", true, "0x800", nullptr, "a(b"},
      {"1@2()", true, "1", "2", ""},
      {"0x800@0x800(uboot", false, "", "", ""},
      {"0x800@0x800(uboot) ", false, "", "", ""},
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
    EXPECT_EQ(entry->offset, c.offset ? std::optional<std::string_view>(c.offset) : std::nullopt);
    EXPECT_EQ(entry->name, c.name);
  }
}

// Every form the kernel reads: an offset, a name and the flags may each be left out.
TEST(EntryPattern, ReadsEveryFormOfTheKernel) {
  constexpr PartitionFlags NONE{};
  constexpr PartitionFlags RO{true, false, false};
  const struct {
    const char* piece;
    const char* size;
    std::optional<std::string_view> offset;
    std::optional<std::string_view> name;
    PartitionFlags flags;
  } cases[] = {
      {"0x800(misc)", "0x800", std::nullopt, "misc", NONE},
      {"-(userdata)", "-", std::nullopt, "userdata", NONE},
      {"0x10@0x20", "0x10", "0x20", std::nullopt, NONE},
      {"0x10", "0x10", std::nullopt, std::nullopt, NONE},
      {"-", "-", std::nullopt, std::nullopt, NONE},
      {"0x800@0x800(boot)ro", "0x800", "0x800", "boot", RO},
      {"0x800(boot)rolkslc", "0x800", std::nullopt, "boot", PartitionFlags{true, true, true}},
      {"0x800(boot)lkslc", "0x800", std::nullopt, "boot", PartitionFlags{false, true, true}},
      {"0x800(boot)slc", "0x800", std::nullopt, "boot", PartitionFlags{false, false, true}},
      {"0x800ro", "0x800", std::nullopt, std::nullopt, RO},
      {"-@0x1000lk", "-", "0x1000", std::nullopt, PartitionFlags{false, true, false}},
      {"1M(a)", "1M", std::nullopt, "a", NONE},
      {"2g@1k(a)", "2g", "1k", "a", NONE},
      {"0x800(ro)", "0x800", std::nullopt, "ro", NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    const auto entry = MatchEntry(c.piece);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->offset, c.offset ? std::optional<std::string_view>(c.offset) : std::nullopt);
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->flags, c.flags);
  }
}

// What the kernel cannot read either stays out of the list: no size, flags out of order or
// unknown, no closing ")", numbers that are none.
TEST(EntryPattern, PiecesOfOtherFormsAreNoEntries) {
  for (const char* piece : {"(boot)", "(boot)ro", "0x800(boot)slcro", "0x800(boot)rw", "0x800(boot", "misc",
                            "1@2@3", "0x80Q(misc)", "1 K(a)", "010(a)", "0x800(a)b", "-1(a)", "@0x800", "ro"}) {
    SCOPED_TRACE(piece);
    EXPECT_FALSE(MatchEntry(piece));
  }
}

// Integer text, with the kernel's size suffixes right after the last digit.
TEST(KernelNumber, IntegerTextWithSizeSuffixes) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0x800", 0x800},
      {"1K", 1024},
      {"1k", 1024},
      {"2M", 2 * MB},
      {"3m", 3 * MB},
      {"1G", 1024 * MB},
      {"0x10M", 16 * MB},
      {" 4M ", 4 * MB},
      {"1_024K", 1024 * KB},
      {"0x1E", 0x1E},  // a hexadecimal digit, not a suffix
      {"4 M", std::nullopt},
      {"M", std::nullopt},
      {"1T", std::nullopt},
      {"010K", std::nullopt},
      {"8589934592G", std::nullopt},
      {"-1K", -1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseKernelNumber(c.text), c.value);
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

// An entry without an offset starts where the kernel puts it, at the end of the entry before (the
// first at 0); one without a name gets the kernel's name for its place in the list.
TEST(PartitionList, EntriesAreReadAsTheKernelPlacesAndNamesThem) {
  constexpr PartitionFlags RO{true, false, false};
  const struct {
    const char* list;
    std::vector<PartitionRecord> records;
  } cases[] = {
      {"0x800(a),0x400(b),-(c)",
       {{"a", 0, MB, false}, {"b", MB, 512 * KB, false}, {"c", MB + 512 * KB, GROW_SIZE, false}}},
      {"0x800@0x800(uboot),0x800(misc),-(userdata)",
       {{"uboot", MB, MB, false}, {"misc", 2 * MB, MB, false}, {"userdata", 3 * MB, GROW_SIZE, false}}},
      {"0x800@0x800(a),0x400,0x400(b)",
       {{"a", MB, MB, false}, {"Partition_001", 2 * MB, 512 * KB, false}, {"b", 2 * MB + 512 * KB, 512 * KB, false}}},
      {"0x800(boot)ro,0x800(data)lkslc",
       {{"boot", 0, MB, false, RO}, {"data", MB, MB, false, PartitionFlags{false, true, true}}}},
      {"0x800@0x1000(a),0x400@0x800(b),0x400(c)",
       {{"a", 2 * MB, MB, false}, {"b", MB, 512 * KB, false}, {"c", MB + 512 * KB, 512 * KB, false}}},
      // Numbers count sectors, suffixes included.
      {"1K(a),2K(b)", {{"a", 0, 512 * KB, false}, {"b", 512 * KB, MB, false}}},
      // The kernel refuses an entry after a grow partition; here it starts where that one does.
      {"-(all),0x800(b)", {{"all", 0, GROW_SIZE, false}, {"b", 0, MB, false}}},
      // A gap before an entry that has its offset again.
      {"0x400(a),0x400@0x800(b)", {{"a", 0, 512 * KB, false}, {"", 512 * KB, 512 * KB, true}, {"b", MB, 512 * KB, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const auto table = ParsePartitionList(c.list);
    ASSERT_TRUE(table) << table.error().full_text();
    EXPECT_EQ(table->records, c.records);
    EXPECT_TRUE(table->dropped_pieces.empty());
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

TEST(PartitionList, FlagsAreWrittenAfterTheNameInTheKernelsOrder) {
  EXPECT_EQ(EntryText({"boot", MB, MB, false, PartitionFlags{true, true, true}}), "0x00000800@0x00000800(boot)rolkslc");
  EXPECT_EQ(EntryText({"data", 0, GROW_SIZE, false, PartitionFlags{false, true, false}}), "-@0x00000000(data)lk");
  EXPECT_EQ(EntryText({"cfg", 0, MB, false, PartitionFlags{true, false, true}}), "0x00000800@0x00000000(cfg)roslc");
}

// The list's end, found by asking at every blank, ";" and quote whether the piece before it is a
// complete entry: the plain statement of the rule that the one-scan reading must agree with.
std::size_t ListEndAskingEveryPiece(std::string_view line, std::size_t begin, bool quoted) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  std::size_t piece_begin = begin;
  for (std::size_t i = begin; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ',') {
      piece_begin = i + 1;
      continue;
    }
    const auto entry = [&] { return MatchEntry(line.substr(piece_begin, i - piece_begin)); };
    if ((c == ';' || (quoted && c == '"')) && entry()) return i;
    if (!blank(c)) continue;
    std::size_t run_end = i;
    while (run_end < line.size() && blank(line[run_end])) ++run_end;
    if (run_end < line.size()) {
      if (const auto e = entry()) {
        const bool closed = e->name || e->flags != PartitionFlags{};
        if (closed || (line[run_end] != '@' && line[run_end] != '(')) return i;
      }
    }
    i = run_end - 1;
  }
  return line.size();
}

TEST(CmdlinePattern, TheOneScanFindsTheEndThatAskingEveryPieceFinds) {
  const std::string alphabet = "0x18@(ab) ,;\"kmro-";
  std::mt19937 random(20261218);
  for (int round = 0; round < 20000; ++round) {
    const bool quoted = round % 3 != 2;
    std::string line = round % 3 == 0 ? "CMDLINE:mtdparts=\"d:" : round % 3 == 1 ? "CMDLINE:\"mtdparts=d:" : "CMDLINE:mtdparts=d:";
    const std::size_t begin = line.size();
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    SCOPED_TRACE(line);
    const auto match = MatchCmdline(line);
    ASSERT_TRUE(match);
    ASSERT_EQ(match->list_end, ListEndAskingEveryPiece(line, begin, quoted));
  }
}

}  // namespace
}  // namespace zonewright
