/*
 * Checks that a partition list read from a parameter file comes back correctly when it is saved.
 * The string tests call ParseParameterText, PartitionListOf and RewriteParameterText directly,
 * while the fixture tests go through a real file with LoadParameterFile and SaveParameterFile. A
 * full round trip runs from text to records, through RecordsToRows to rows, and from the rows back
 * into the text already on disk, so the file has to exist before a save. A gap between two entries
 * becomes a hidden record, which travels with the rows but is left out of the saved list.
 */
#include "parameter_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;
// Records hold bytes while the list counts sectors of 512 bytes, so 0x800 in a list is 2048 * 512
// = 1 MB and 0x400 is 512 KB.
constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * 1024;

// Binary mode keeps CR characters, which the line-end checks depend on. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the text
// can be read back as soon as this returns.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A parameter file in a directory of its own for each test.
class ParameterFileTest : public testing::Test {
 protected:
  // Makes the directory only; each test writes the parameter file itself, so a test can also start
  // without one.
  void SetUp() override { fs::create_directories(root_ / "board"); }

  fs::path Parameter() const { return root_ / "board" / "parameter.txt"; }
  // Nothing but the parameter file stays in its directory: no work file is left behind.
  void ExpectOnlyTheParameterFile() const {
    // Counts the directory's entries; the default-constructed iterator is the end. Call it only
    // after the parameter file has been written, since the count includes that file.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "board"), fs::directory_iterator()), 1);
  }

  // Loads the parameter file, shows it as rows and saves the rows unchanged.
  std::string LoadAndSave() {
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string. The explicit return keeps a failed load from being dereferenced, and the
    // caller's comparison then fails on the empty string.
    const auto table = LoadParameterFile(Parameter());
    EXPECT_TRUE(table) << table.error().full_text();
    if (!table) return {};
    const auto saved = SaveParameterFile(Parameter(), RecordsToRows(table->records));
    EXPECT_TRUE(saved) << saved.error().full_text();
    return ReadText(Parameter());
  }

  // Must stay declared before root_, which is a reference into it: members are initialised in
  // declaration order.
  qv::test::temp_dir dir_;
  const fs::path& root_ = dir_.path();
};

// A line matches by its form, not by whether its entries can be read. "CMDLINE: quiet" has no list
// and is passed over, but "mtdparts=d:junk" matches, so it ends the search with no records and the
// good line after it is not read. Comment lines do not match because CMDLINE must come first once
// outer blanks are dropped.
TEST(ParameterText, OnlyTheFirstMatchingLineIsRead) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"A:1\nCMDLINE:mtdparts=d:0x1@0x0(a)\nCMDLINE:mtdparts=d:0x1@0x0(b)\n", {"a"}},
      {"CMDLINE: quiet\r\ncmdline:MTDPARTS=d:0x1@0x0(a)\r\n", {"a"}},
      {"# CMDLINE:mtdparts=d:0x1@0x0(x)\r; CMDLINE:mtdparts=d:0x1@0x0(y)\rCMDLINE:mtdparts=d:0x1@0x0(a)", {"a"}},
      {"   \t CMDLINE:mtdparts=d:0x1@0x0(a)  \t\r\n", {"a"}},
      {"CMDLINE:mtdparts=d:junk\nCMDLINE:mtdparts=d:0x1@0x0(b)\n", {}},
      {"FIRMWARE_VER:1.0\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto table = ParseParameterText(c.text);
    ASSERT_TRUE(table) << table.error().full_text();
    std::vector<std::string> names;
    for (const auto& record : table->records) names.push_back(record.name);
    EXPECT_EQ(names, c.names);
  }
}

// An empty list and no list are different results: "mtdparts=d:" gives an empty string, while text
// without a matching line gives nullopt.
TEST(ParameterText, TheListOfTheFirstMatchingLineOrNone) {
  EXPECT_EQ(PartitionListOf("A:1\nCMDLINE:mtdparts=d:0x1@0x0(a) quiet\nCMDLINE:mtdparts=d:b\n"), "0x1@0x0(a)");
  EXPECT_EQ(PartitionListOf("CMDLINE:mtdparts=d:\n"), "");
  EXPECT_EQ(PartitionListOf("CMDLINE: quiet\nA:1\n"), std::nullopt);
  EXPECT_EQ(PartitionListOf(""), std::nullopt);
}

// Blanks may stand anywhere around an entry's numbers; only a run of blanks after a complete entry
// that no "," (nor an "@" or "(" that goes on with it) follows ends the list. Each line is read,
// then saved without edits.
TEST(ParameterText, BlanksInsideEntriesLoseNoEntry) {
  const struct {
    const char* name;
    std::string list;  // after "CMDLINE:mtdparts=d:"
    std::vector<PartitionRecord> records;
    std::string saved;  // the list and tail after a save without edits
  } cases[] = {
      {"blank before the @ of the second entry", "0x800@0x800(a),0x400 @0x1000(b)",
       {{"a", MB, MB, false}, {"b", 2 * MB, 512 * KB, false}},
       "0x00000800@0x00000800(a),0x00000400@0x00001000(b)"},
      {"blank after the @", "0x800@ 0x1000(b)", {{"b", 2 * MB, MB, false}}, "0x00000800@0x00001000(b)"},
      {"grow size with a blank", "- @0x1000(b)", {{"b", 2 * MB, GROW_SIZE, false}}, "-@0x00001000(b)"},
      {"blank in the first entry", "0x800 @0x800(a)", {{"a", MB, MB, false}}, "0x00000800@0x00000800(a)"},
      {"tabs and blanks everywhere, then a tail", "\t0x800\t @ \t0x800 \t(a) \tquiet",
       {{"a", MB, MB, false}}, "0x00000800@0x00000800(a) \tquiet"},
      {"blank before the (", "0x800@0x800 (a)", {{"a", MB, MB, false}}, "0x00000800@0x00000800(a)"},
      {"blank after the comma", "0x400@0x800(a), 0x400@0xc00(b)",
       {{"a", MB, 512 * KB, false}, {"b", MB + 512 * KB, 512 * KB, false}},
       "0x00000400@0x00000800(a),0x00000400@0x00000C00(b)"},
      {"blanks around the grow size and offset", "0x400@0x800(a),\t- @ 0xc00 (b)",
       {{"a", MB, 512 * KB, false}, {"b", MB + 512 * KB, GROW_SIZE, false}},
       "0x00000400@0x00000800(a),-@0x00000C00(b)"},
      {"the tail stays", "0x800@0x800(a),0x400 @0x1000(b) root=/dev/mmcblk0p8 rw",
       {{"a", MB, MB, false}, {"b", 2 * MB, 512 * KB, false}},
       "0x00000800@0x00000800(a),0x00000400@0x00001000(b) root=/dev/mmcblk0p8 rw"},
      {"a tail that looks like an entry is a kernel argument", "0x800@0x800(a) 0x400@0x1000(b)",
       {{"a", MB, MB, false}}, "0x00000800@0x00000800(a) 0x400@0x1000(b)"},
      {"a tail that starts like the rest of an entry", "0x800@0x800(a) @0x1000(b)",
       {{"a", MB, MB, false}}, "0x00000800@0x00000800(a) @0x1000(b)"},
      {"a name with a blank, then a tail", "0x800@0x800(my part) quiet", {{"my part", MB, MB, false}},
       "0x00000800@0x00000800(my part) quiet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = "CMDLINE:mtdparts=d:" + c.list;
    const auto table = ParseParameterText(line + "\n");
    ASSERT_TRUE(table) << table.error().full_text();
    EXPECT_EQ(table->records, c.records);
    EXPECT_TRUE(table->dropped_pieces.empty());
    // Hidden records stand for gaps and have no entry in the list, so they are taken out before
    // the text is rewritten.
    std::vector<PartitionRecord> visible;
    for (const auto& record : table->records) {
      if (!record.hide) visible.push_back(record);
    }
    // The line goes in without a line end and comes out with one: the rewrite ends the last line
    // with a line feed. The grow entry is saved as plain "(b)" because these records do not pass
    // through rows, which is where ":grow" is added.
    EXPECT_EQ(RewriteParameterText(line, visible), "CMDLINE:mtdparts=d:" + c.saved + "\n");
  }
}

// Entries without offsets, names or with flags are read as the kernel reads them and saved with
// their offsets and names written out and their flags after the name; every kernel argument after
// the list stays. The saved line reads back into the same partitions.
TEST(ParameterText, KernelFormsAreKeptWithEveryArgumentAfterTheList) {
  // Offsets are filled in from the entry before: a at 0x800 with 0x800 sectors ends at 0x1000, so
  // b is saved with @0x00001000. Suffixes multiply sectors, not bytes: 1M is 0x100000 sectors, and
  // the 4K entry after it starts there.
  const struct {
    const char* name;
    std::string list;   // after "CMDLINE:mtdparts=d:"
    std::string saved;  // the list and the tail after a save without edits
  } cases[] = {
      {"a piece without an offset before an argument", "0x800@0x800(a),0x10(b) quiet",
       "0x00000800@0x00000800(a),0x00000010@0x00001000(b) quiet"},
      {"a grow piece without an offset", "0x800(misc),-(userdata) rootwait",
       "0x00000800@0x00000000(misc),-@0x00000800(userdata:grow) rootwait"},
      {"flags", "0x800@0x800(boot)ro,0x400(cfg)lkslc quiet",
       "0x00000800@0x00000800(boot)ro,0x00000400@0x00001000(cfg)lkslc quiet"},
      {"a piece without a name", "0x800@0x800(a),0x400 console=ttyS2",
       "0x00000800@0x00000800(a),0x00000400@0x00001000(Partition_001) console=ttyS2"},
      {"size suffixes", "1M(big),4K(small)", "0x00100000@0x00000000(big),0x00001000@0x00100000(small)"},
      {"another device's list", "0x1@0(a);e:0x2@0(b) quiet", "0x00000001@0x00000000(a);e:0x2@0(b) quiet"},
      {"an argument after a flag", "0x800(boot)ro quiet", "0x00000800@0x00000000(boot)ro quiet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = "CMDLINE:mtdparts=d:" + c.list;
    const auto table = ParseParameterText(line + "\n");
    ASSERT_TRUE(table) << table.error().full_text();
    EXPECT_TRUE(table->dropped_pieces.empty());
    // What the window shows and saves: the rows read back into records.
    const auto shown = RowsToRecords(RecordsToRows(table->records));
    // The trip through rows is what turns "userdata" into "userdata:grow" for an entry of grow
    // size.
    ASSERT_TRUE(shown) << shown.error().full_text();
    std::vector<PartitionRecord> visible;
    for (const auto& record : *shown) {
      if (!record.hide) visible.push_back(record);
    }
    const std::string saved = RewriteParameterText(line, visible);
    EXPECT_EQ(saved, "CMDLINE:mtdparts=d:" + c.saved + "\n");
    const auto reloaded = ParseParameterText(saved);
    ASSERT_TRUE(reloaded) << reloaded.error().full_text();
    // Compared with the records from the rows and not with those first parsed, since the name of a
    // grow entry has changed in between.
    EXPECT_EQ(reloaded->records, *shown);
  }
}

// Reading stops at the first matching line, but a save puts the same list into each one, keeping
// the text before and after the list. Outer blanks are dropped from other lines too.
// "mtdparts=dev" without a ":" after the device does not match and stays as it is.
TEST(ParameterText, SavedTextRewritesEveryMatchingLine) {
  const std::vector<PartitionRecord> visible = {{"uboot", MB, MB, false}, {"userdata:grow", 2 * MB, GROW_SIZE, false}};
  const std::string list = "0x00000800@0x00000800(uboot),-@0x00001000(userdata:grow)";
  const struct {
    const char* name;
    std::string text;
    std::string saved;
  } cases[] = {
      {"the first line and lines around it",
       "  FIRMWARE_VER:1.0 \n# comment\n\nCMDLINE:mtdparts=dev:0x800@0x800(uboot),-@0x1000(userdata)\n",
       "FIRMWARE_VER:1.0\n# comment\n\nCMDLINE:mtdparts=dev:" + list + "\n"},
      {"a second matching line keeps its own device part",
       "CMDLINE:mtdparts=dev:0x1@0x0(a)\ncmdline: x mtdparts=other:\n",
       "CMDLINE:mtdparts=dev:" + list + "\ncmdline: x mtdparts=other:" + list + "\n"},
      {"CMDLINE lines that do not match are kept",
       "CMDLINE: console=ttyS2\nCMDLINE:mtdparts=dev\n",
       "CMDLINE: console=ttyS2\nCMDLINE:mtdparts=dev\n"},
      {"CR and CRLF line ends become single line feeds",
       "A:1\r\nB:2\rCMDLINE:mtdparts=dev:x\r\n\r\nC:3",
       "A:1\nB:2\nCMDLINE:mtdparts=dev:" + list + "\n\nC:3\n"},
      {"kernel arguments after the list stay",
       "CMDLINE:console=ttyS2,115200 mtdparts=dev:0x1@0x0(a), 0x1@0x1(b) root=/dev/mmcblk0p8 rw\n",
       "CMDLINE:console=ttyS2,115200 mtdparts=dev:" + list + " root=/dev/mmcblk0p8 rw\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RewriteParameterText(c.text, visible), c.saved);
  }
  // With no records the list becomes empty, but the device part and the arguments after it stay,
  // so the line still matches on the next load.
  EXPECT_EQ(RewriteParameterText("CMDLINE:mtdparts=dev:0x1@0x0(a) quiet\n", {}),
            "CMDLINE:mtdparts=dev: quiet\n");
  EXPECT_EQ(RewriteParameterText("CMDLINE:mtdparts=dev:0x1@0x0(a)\n", {}), "CMDLINE:mtdparts=dev:\n");
}

// uboot ends at 0x1000 while userdata starts at 0xC00. The overlap makes no gap record, and the
// save keeps both offsets as written instead of moving an entry.
TEST_F(ParameterFileTest, ASaveWithoutEditsRewritesTheListInItsSavedForm) {
  WriteText(Parameter(), "CMDLINE:mtdparts=dev:0x800@0x800(uboot),-@0xc00(userdata)\r\n  # end  \r\n");
  EXPECT_EQ(LoadAndSave(), "CMDLINE:mtdparts=dev:0x00000800@0x00000800(uboot),-@0x00000C00(userdata:grow)\n# end\n");
  ExpectOnlyTheParameterFile();
}

// This holds only while the example is already in the form a save writes: line feeds, no outer
// blanks, eight upper-case hexadecimal digits and ":grow" on a grow entry. Editing the example in
// another form breaks the test.
TEST_F(ParameterFileTest, LoadThenSaveKeepsTheExampleFileByteForByte) {
  const std::string example = ReadText(fs::path(ZONEWRIGHT_EXAMPLES_DIR) / "parameter.txt");
  ASSERT_FALSE(example.empty());
  WriteText(Parameter(), example);
  const auto table = LoadParameterFile(Parameter());
  ASSERT_TRUE(table) << table.error().full_text();
  EXPECT_GE(table->records.size(), 8u);
  EXPECT_TRUE(table->dropped_pieces.empty());
  EXPECT_EQ(LoadAndSave(), example);
}

TEST_F(ParameterFileTest, OddAndKbSizesSurviveLoadThenSave) {
  const std::string text =
      "CMDLINE:mtdparts=dev:0x00000400@0x00000800(half),0x00000800@0x00000C00(one),"
      "0x00000001@0x00001400(sector),0x00000C01@0x00001401(odd),0x00000C00@0x00002002(kb),"
      "0x00000003@0x00003000(after_gap),-@0x00003003(rest:grow)\n";
  WriteText(Parameter(), text);
  const auto table = LoadParameterFile(Parameter());
  ASSERT_TRUE(table) << table.error().full_text();
  const auto rows = RecordsToRows(table->records);
  // These five entries follow each other without a gap, so row numbers equal entry numbers; the
  // first hidden row comes after them, between 0x2C02 and 0x3000. Sizes are shown in whole KB,
  // rounded down: one sector is 512 bytes and shows as 0KB, and 0xC01 sectors are 1536.5 KB and
  // show as 1536KB, just like 0xC00.
  EXPECT_EQ(rows[0].columns[COLUMN_SIZE], "512KB");
  EXPECT_EQ(rows[1].columns[COLUMN_SIZE], "1MB");
  EXPECT_EQ(rows[2].columns[COLUMN_SIZE], "0KB");
  EXPECT_EQ(rows[3].columns[COLUMN_SIZE], "1536KB");
  EXPECT_EQ(rows[4].columns[COLUMN_SIZE], "1536KB");
  // The size text alone cannot give this result, as "odd" and "kb" show the same text but differ
  // by one sector. A save must keep the exact size of a row that was not edited.
  EXPECT_EQ(LoadAndSave(), text);
}

TEST_F(ParameterFileTest, SaveWritesVisibleRowsAndReturnsEverySnapshotRecord) {
  WriteText(Parameter(), "CMDLINE:mtdparts=dev:0x400@0x800(a),0x400@0x1000(b)\n");
  ::chmod(Parameter().c_str(), 0640);
  const auto table = LoadParameterFile(Parameter());
  ASSERT_TRUE(table);
  // a ends at 0x800 + 0x400 = 0xC00 and b starts at 0x1000, which leaves a gap of 0x400 sectors.
  ASSERT_EQ(table->records.size(), 3u);  // a, the gap, b
  const auto saved = SaveParameterFile(Parameter(), RecordsToRows(table->records));
  ASSERT_TRUE(saved) << saved.error().full_text();
  // The save returns the gap record as well, although the text it writes has only a and b.
  EXPECT_EQ(*saved, table->records);
  EXPECT_EQ(ReadText(Parameter()), "CMDLINE:mtdparts=dev:0x00000400@0x00000800(a),0x00000400@0x00001000(b)\n");
  // The mode was set to 0640 before the save and must survive it, even if the save replaces the
  // file with a newly written one.
  EXPECT_EQ(fs::status(Parameter()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // HIDE_MAGIC in item_data marks a row as hidden. With each row hidden the save still succeeds
  // and writes an empty list.
  auto all_hidden = RecordsToRows(table->records);
  for (auto& row : all_hidden) row.item_data = HIDE_MAGIC;
  ASSERT_TRUE(SaveParameterFile(Parameter(), all_hidden));
  EXPECT_EQ(ReadText(Parameter()), "CMDLINE:mtdparts=dev:\n");
}

TEST_F(ParameterFileTest, FlagsAndPlacedEntriesSurviveLoadThenSave) {
  // misc starts where uboot ends, at 0x1000, and userdata where misc ends, at 0x1800. The file is
  // loaded again below to show that the saved text gives the flags back.
  WriteText(Parameter(), "CMDLINE:console=ttyS2 mtdparts=dev:0x800@0x800(uboot)ro,0x800(misc)lk,-(userdata) quiet\n");
  EXPECT_EQ(LoadAndSave(),
            "CMDLINE:console=ttyS2 mtdparts=dev:0x00000800@0x00000800(uboot)ro,0x00000800@0x00001000(misc)lk,"
            "-@0x00001800(userdata:grow) quiet\n");
  const auto table = LoadParameterFile(Parameter());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->records.size(), 3u);
  EXPECT_EQ(table->records[0].flags, (PartitionFlags{true, false, false}));
  EXPECT_EQ(table->records[1].flags, (PartitionFlags{false, true, false}));
  ExpectOnlyTheParameterFile();
}

TEST_F(ParameterFileTest, AFailedSaveLeavesTheParameterFileUntouched) {
  const std::string original = "A:1\r\nCMDLINE:mtdparts=dev:0x800@0x800(uboot)\r\n";
  WriteText(Parameter(), original);
  // The size differs from the 1 MB in the file, so a save that wrote these rows by mistake would
  // show in the text.
  const auto rows = RecordsToRows({{"uboot", MB, 2 * MB, false}});
  auto unreadable = rows;
  unreadable[0].columns[COLUMN_SIZE] = "lots";

  const struct {
    const char* name;
    fs::path parameter;
    std::vector<PartitionRow> rows;
  } cases[] = {
      {"no parameter file loaded", fs::path(), rows},
      {"a row that cannot be read back", Parameter(), unreadable},
      {"the parameter file is gone", root_ / "board" / "gone.txt", rows},
  };
  // The cases share one file without writing it again, which works because each must leave it as
  // it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto saved = SaveParameterFile(c.parameter, c.rows);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().message.empty());
    EXPECT_EQ(ReadText(Parameter()), original);
    ExpectOnlyTheParameterFile();
  }
}

TEST_F(ParameterFileTest, LoadFailuresSayWhy) {
  EXPECT_FALSE(LoadParameterFile(root_ / "board" / "none.txt"));
  // "twelve" stands where an offset belongs, so the piece has the form of an entry and its bad
  // number fails the whole load, even though uboot could be read. A piece without that form, such
  // as "junk", is dropped and the load succeeds.
  WriteText(Parameter(), "CMDLINE:mtdparts=dev:0x800@0x800(uboot),0x800@twelve(misc)\n");
  const auto table = LoadParameterFile(Parameter());
  ASSERT_FALSE(table);
  EXPECT_NE(table.error().full_text().find("0x800@twelve(misc)"), std::string::npos) << table.error().full_text();
}

}  // namespace
}  // namespace zonewright
