/*
 * Checks the path from a partition list to the report a user reads. The helpers wrap a bare list
 * in a CMDLINE line, parse it into a table and hand both to ReportLayout, which needs the raw text
 * as well because stray white space or an empty entry shows there and not in the parsed records.
 * The resulting report is then compared as data, as a text table and as JSON. KernelPartitions,
 * which numbers the visible records as mtd devices, is tested first and on its own, from records
 * built by hand.
 */
#include "layout_report.h"
#include "parameter_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zonewright {
namespace {

constexpr std::int64_t MB = 1024 * 1024;
constexpr PartitionFlags RO{true, false, false};

// A parameter text whose CMDLINE line holds `list`.
std::string Text(std::string_view list) { return "CMDLINE:mtdparts=dev:" + std::string(list) + "\n"; }

// A function that returns a value cannot use ASSERT, so a list that fails to parse is reported by
// EXPECT and an empty table goes back; dereferencing the failed result would be undefined.
PartitionTable Table(const char* list) {
  auto table = ParseParameterText(Text(list));
  EXPECT_TRUE(table) << table.error().full_text();
  return table ? *table : PartitionTable{};
}

// Text and table come from the same list, so that a difference between what the kernel reads and
// what the list shows stems from the parsing and not from the test's data. With the default inputs
// no device size is known and no image is checked.
LayoutReport Report(const char* list, const CheckInputs& inputs = {}) {
  auto report = ReportLayout(Text(list), Table(list), inputs);
  EXPECT_TRUE(report) << report.error().full_text();
  return report ? *report : LayoutReport{};
}

// Hidden records (gaps) are no partitions: the mtd numbers count the visible ones only.
TEST(KernelPartitions, VisibleRecordsNumberedWithTheGrowSizeFromTheDevice) {
  // The unnamed hidden record at row 1 is what makes row and mtd number differ from there on: "b"
  // is row 2 but mtd1.
  const std::vector<PartitionRecord> records = {
      {"a", MB, MB, false, RO}, {"", 2 * MB, MB, true}, {"b", 3 * MB, MB, false}, {"c", 4 * MB, GROW_SIZE, false}};
  EXPECT_EQ(KernelPartitions(records, std::nullopt),
            (std::vector<KernelPartition>{{0, 0, "a", MB, MB, RO}, {1, 2, "b", 3 * MB, MB}, {2, 3, "c", 4 * MB, std::nullopt}}));
  // The growing "c" starts at 4 MB, so a device of 16 MB leaves it 12 MB.
  EXPECT_EQ(KernelPartitions(records, 16 * MB).back().size, 12 * MB);
  // The kernel skips a partition left empty at the end, and disables one that starts past it.
  EXPECT_EQ(KernelPartitions(records, 4 * MB).size(), 2u);
  // On 3 MB, "b" starts exactly at the end and is left empty, so it is skipped and takes no
  // number. "c" starts at 4 MB, past the end, and is kept as disabled; it therefore becomes mtd1
  // while still pointing at row 3.
  const auto past = KernelPartitions(records, 3 * MB);
  ASSERT_EQ(past.size(), 2u);
  EXPECT_EQ(past[1].row, 3u);
  EXPECT_EQ(past[1].mtd, 1u);
  EXPECT_TRUE(past[1].out_of_reach);
  EXPECT_EQ(past[1].size, 0);
}

// Every source of problems, each problem with its kind and whether the kernel refuses the list.
TEST(LayoutReport, FindsTheProblemsOfTheTextTheLayoutTheDeviceAndTheImages) {
  const struct {
    const char* name;
    const char* list;
    // The first field is the device's size in bytes, or nullopt when unknown; the last lists the
    // images, each with its partition's name, its file and its size.
    CheckInputs inputs;
    // Each entry holds the kind, whether the kernel refuses the whole list for it, and the exact
    // text.
    std::vector<ReportedProblem> problems;
  } cases[] = {
      {"a clean layout", "0x800@0x800(uboot),-(userdata)", {64 * MB, {}, {}, {}}, {}},
      {"partitions that end at the device's end", "0x800(a),-(b)", {2 * MB, {}, {}, {{"a", "a.img", MB}}}, {}},
      {"past the device's end",
       "0x800(a),0x800(b),-(c)",
       {3 * MB / 2, {}, {}, {}},
       {{"PastDeviceEnd", false,
         "mtd1 \"b\" ends at 0x200000, past the end of the device at 0x180000: the kernel cuts it short there"},
        {"PastDeviceEnd", false,
         "mtd2 \"c\" starts at 0x200000, past the end of the device at 0x180000: the kernel disables it and leaves "
         "it empty"},
        // The line itself places "c" right after "b" was cut short, at the end: skipped there.
        {"KernelReadsOtherwise", false,
         "the kernel reads the line otherwise than the list shows: it creates 2 partitions and no mtd2, \"c\" at 0x0, "
         "0x0 bytes, disabled"}}},
      {"images",
       "0x800(boot),0x800(system)",
       {std::nullopt, {}, {}, {{"boot", "boot.img", MB}, {"system", "system.img", MB + 1}, {"kernel", "k.img", 1}}},
       {{"ImageTooLarge", false, "\"system.img\" (1048577 bytes) is larger than mtd1 \"system\" (1048576 bytes)"},
        {"NoPartitionForImage", false, "no partition is named \"kernel\" for \"k.img\""}}},
      {"the fatal ones first",
       "0x800@0(a),0x800@0(my b)",
       {},
       {{"NameBreaksList", true, "mtd1 \"my b\": the kernel's reading of the name ends at its byte 0x20"},
        {"Overlap", false, "mtd0 \"a\" and mtd1 \"my b\" overlap"}}},
      {"white space after a comma", "0x400@0x800(a), 0x400@0xc00(b)", {},
       {{"KernelRefusesList", true,
         "the kernel refuses the whole \"mtdparts=\" value: \"partition has size 0\" at entry 1 of \"dev\" (counted "
         "from 0), where it reads the value's end"}}},
      {"white space before a name", "0x800@0 (a)", {},
       {{"KernelReadsOtherwise", false,
         "the kernel reads the line otherwise than the list shows: mtd0 is \"Partition_000\" at 0x0, 0x100000 bytes "
         "where the list shows \"a\" at 0x0, 0x100000 bytes"}}},
      {"white space before a comma", "0x800(a) ,0x800(b)", {},
       {{"BlankEndsList", false,
         "the kernel's command-line argument ends at the white space before \",0x800(b)\": the list ends there, and "
         "what follows is no partition"}}},
      {"an empty entry", "0x800(a),,0x1(b)", {},
       {{"KernelRefusesList", true,
         "the kernel refuses the whole \"mtdparts=\" value: \"partition has size 0\" at entry 1 of \"dev\" (counted "
         "from 0), where it reads \",0x1(b)\""}}},
      {"no partition", "", {}, {{"NoVisiblePartition", true, "the list has no partition"}}},
  };
  // The numbers in a list are sectors: 0x800 * 512 is 1 MB. In the case past the device's end, the
  // device has 0x180000 bytes, so "b" at 0x100000 is cut to 0x80000. An image of exactly 1 MB fits
  // its partition; one byte more is too large.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole vector is compared, so the order counts too: a problem that refuses the list must
    // come before the others.
    EXPECT_EQ(Report(c.list, c.inputs).problems, c.problems);
  }
}

TEST(LayoutReport, AnImageForTheGrowPartitionNeedsTheDeviceSize) {
  // ReportLayout is called directly because Report would fail the test on an error. Even an image
  // of one byte is refused here: the partition's size is unknown, so this is an error of the call
  // and not a problem in the report.
  const auto report = ReportLayout(Text("0x800(a),-(data)"), Table("0x800(a),-(data)"), {std::nullopt, {}, {}, {{"data", "data.img", 1}}});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message,
            "mtd1 \"data\" grows to the end of the device, so \"data.img\" can be checked against it only with the "
            "device's size (--device-size)");
  // 8 MB less the 1 MB of "a" leaves 7 MB, just the image's size.
  EXPECT_TRUE(ReportLayout(Text("0x800(a),-(data)"), Table("0x800(a),-(data)"), {8 * MB, {}, {}, {{"data", "data.img", 7 * MB}}}));
}

TEST(LayoutReport, TextListsThePartitionsThenTheProblemsThenSumsUp) {
  // "bogus" is dropped and takes no mtd number, so "z" is mtd1. As "z" has size 0, "userdata"
  // starts at the same 0x200000.
  const LayoutReport report = Report("0x800@0x800(uboot)ro,bogus,0x0(z),-(userdata)");
  EXPECT_EQ(ReportText(report),
            "mtd  offset    size      flags  name\n"
            "0    0x100000  0x100000  ro     uboot\n"
            "1    0x200000  0x0              z\n"
            "2    0x200000  -                userdata\n"
            "fatal: mtd1 \"z\" has size 0\n"
            "dropped: \"bogus\" is not a partition entry\n"
            "1 problem, 1 dropped piece: the kernel refuses the whole list and creates no partition\n");
  // A column is as wide as its widest cell or its heading: the offsets here need only the six
  // characters of "offset", where 0x100000 above needed eight.
  EXPECT_EQ(ReportText(Report("0x800(a)")), "mtd  offset  size      flags  name\n0    0x0     0x100000         a\nno problems\n");
  // An empty list gets one line in place of the table, without the headings.
  EXPECT_EQ(ReportText(Report("")), "no partitions\nfatal: the list has no partition\n"
                                    "1 problem: the kernel refuses the whole list and creates no partition\n");
  // An overlap does not make the kernel refuse the list, so the line is marked "problem" and the
  // last line ends after the count.
  EXPECT_EQ(ReportText(Report("0x800@0(a),0x800@0(b)")),
            "mtd  offset  size      flags  name\n"
            "0    0x0     0x100000         a\n"
            "1    0x0     0x100000         b\n"
            "problem: mtd0 \"a\" and mtd1 \"b\" overlap\n"
            "1 problem\n");
}

TEST(LayoutReport, JsonHoldsEveryPartitionProblemAndDroppedPiece) {
  // The flags "rolk" stand together without a separator and must come out as two array items.
  const LayoutReport report = Report("0x800@0x800(uboot)rolk,0x0(z),bogus,-(user\xFF)");
  // The ordered JSON type keeps the keys in the order of the text; the plain one would sort them,
  // and the check of the key order would prove nothing.
  const auto json = nlohmann::ordered_json::parse(ReportJson(report, "board/parameter.txt"));
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "partitions", "devices", "problems", "dropped"}));
  EXPECT_EQ(json["file"], "board/parameter.txt");
  // The size must be certain before the indexing below, since reading a missing element of a const
  // JSON array is undefined.
  ASSERT_EQ(json["partitions"].size(), 3u);
  EXPECT_EQ(json["partitions"][0],
            nlohmann::ordered_json::parse(
                R"({"mtd": 0, "name": "uboot", "offset": 1048576, "size": 1048576, "flags": ["ro", "lk"]})"));
  EXPECT_EQ(json["partitions"][1]["size"], 0);
  EXPECT_EQ(json["partitions"][2]["mtd"], 2);
  // Without a device size the growing partition has null, which a reader can tell from the real
  // size 0 of "z".
  EXPECT_TRUE(json["partitions"][2]["size"].is_null());
  EXPECT_EQ(json["partitions"][2]["name"], "user\xEF\xBF\xBD");  // a byte that is no UTF-8 becomes U+FFFD
  EXPECT_EQ(json["problems"][0], nlohmann::ordered_json::parse(
                                     R"({"kind": "SizeZero", "fatal": true, "text": "mtd1 \"z\" has size 0"})"));
  EXPECT_EQ(json["dropped"], nlohmann::ordered_json::parse(R"(["bogus"])"));

  const auto with_size = nlohmann::ordered_json::parse(ReportJson(Report("-(all)", {8 * MB, {}, {}, {}}), "p"));
  EXPECT_EQ(with_size["partitions"][0]["size"], 8 * MB);
  // Empty lists are still written as arrays, so a script can loop over them without asking whether
  // the key is there.
  EXPECT_EQ(with_size["problems"], nlohmann::ordered_json::array());
  EXPECT_EQ(with_size["dropped"], nlohmann::ordered_json::array());
}

}  // namespace
}  // namespace zonewright
