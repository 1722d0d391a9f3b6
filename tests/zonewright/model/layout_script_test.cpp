// The layout script: every record reads back as it was written, names of any bytes included; what
// is not a script is refused at its line; headers of a later version are passed over with a word.
#include <gtest/gtest.h>

#include "layout_script.h"

namespace zonewright {
namespace {

constexpr const char* HEAD = "zonewright-layout: 1\ndevice: qv-emmc\nunit: sectors\n";

TEST(LayoutScript, RecordsReadBackAsWritten) {
  // The names cover an empty one, a quote and a backslash, control bytes, UTF-8 text and bytes
  // that are no UTF-8. Two records are hidden, one of them with every flag set, so hidden rows
  // must keep their data as well.
  const std::vector<PartitionRecord> records = {
      {"uboot", 0x400000, 0x100000, false, {true, false, false}},
      {"", 0x500000, 0x200, true, {}},
      {"a\"b\\c", 0x500200, 0x400, false, {false, true, true}},
      {"\x01tab\there", 0x500600, 0x800, false, {}},
      {"学习 é", 0x500E00, 0x800, true, {true, true, true}},
      {"\xff\xfe", 0x501600, 0x800, false, {}},
      {"userdata:grow", 0x501E00, GROW_SIZE, false, {}},
  };
  const std::string text = LayoutScriptText("qv-emmc", records);
  const auto script = ParseLayoutScript(text);
  ASSERT_TRUE(script.has_value()) << script.error().full_text() << "\n" << text;
  EXPECT_EQ(script->device, "qv-emmc");
  // Records are compared whole, so a lost flag, hidden mark or byte of a name fails here; the
  // searches below then fix the written form itself.
  EXPECT_EQ(script->records, records);
  EXPECT_TRUE(script->warnings.empty());
  // The numbers of the rows that are written count only those.
  EXPECT_NE(text.find("mtd0: start=0x2000, size=0x800, name=\"uboot\", flags=ro\n"), std::string::npos) << text;
  // Bytes become sectors: 0x500000 / 512 = 0x2800. The row has no flags, so no flags= is written.
  EXPECT_NE(text.find("hidden: start=0x2800, size=0x1, name=\"\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mtd1: start=0x2801, size=0x2, name=\"a\\\"b\\\\c\", flags=lk,slc\n"), std::string::npos) << text;
  EXPECT_NE(text.find("name=\"\\x01tab\\x09here\""), std::string::npos) << text;
  EXPECT_NE(text.find("name=\"学习 é\""), std::string::npos) << text;
  // Bytes that are no UTF-8 are escaped one by one, while the valid text above stays readable.
  EXPECT_NE(text.find("name=\"\\xFF\\xFE\""), std::string::npos) << text;
  // This is the seventh record, but two before it are hidden, so it is mtd4. Its open size is
  // written as "-".
  EXPECT_NE(text.find("mtd4: start=0x280F, size=-, name=\"userdata:grow\"\n"), std::string::npos) << text;
}

TEST(LayoutScript, WhatPeopleWriteIsRead) {
  const auto script = ParseLayoutScript(std::string("# kept in git\n\n") + HEAD +
                                        "label: gpt\n"
                                        "mtd7:start=2048,size=0x10 ,name=\"a\",flags=slc,ro\n"
                                        "  mtd0: name=\"b\", flags=none, size=-, start=0x20  \r\n");
  ASSERT_TRUE(script.has_value()) << script.error().full_text();
  // Rows keep the order of the text: "mtd7" comes first although "mtd0" follows, so the number in
  // a row's label neither sorts nor places it.
  const std::vector<PartitionRecord> expected = {
      {"a", 2048 * 512, 16 * 512, false, {true, false, true}},
      {"b", 0x20 * 512, GROW_SIZE, false, {}},
  };
  EXPECT_EQ(script->records, expected);
  EXPECT_EQ(script->warnings, std::vector<std::string>{"line 6: the header \"label\" is not known and is ignored"});
}

TEST(LayoutScript, WhatIsNoScriptIsRefusedAtItsLine) {
  const std::string head = HEAD;
  // Each message is a part of what must be said. 0x40000000000000 is 2^54 sectors, and times 512
  // that is 2^63, one more than a signed 64-bit offset holds. 0x3FFFFFFFFFFFFF sectors still fit
  // as a start or as a size, but their sum does not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the script is empty"},
      {"zonewright-layout: 2\n", "line 1: this is no layout script of this version"},
      {"zonewright-layout: 1\nmtd0: start=0, size=1, name=\"a\"\n", "no \"unit: sectors\" line"},
      {"zonewright-layout: 1\nunit: bytes\n", "line 2: the unit must be \"sectors\""},
      {head + "mtd0 start=0, size=1, name=\"a\"\n", "is neither a header nor a row"},
      {head + "mtd0: start=0, size=1\n", "line 4: the row has no name="},
      {head + "mtd0: size=1, name=\"a\"\n", "line 4: the row has no start="},
      {head + "mtd0: start=0, name=\"a\"\n", "line 4: the row has no size="},
      {head + "mtd0: start=0, start=1, size=1, name=\"a\"\n", "line 4: start= is given twice"},
      {head + "mtd0: start=-1, size=1, name=\"a\"\n", "start=-1 is not a number of sectors"},
      {head + "mtd0: start=0x, size=1, name=\"a\"\n", "start=0x is not a number of sectors"},
      {head + "mtd0: start=0x40000000000000, size=1, name=\"a\"\n", "is too large"},
      {head + "mtd0: start=0x3FFFFFFFFFFFFF, size=0x3FFFFFFFFFFFFF, name=\"a\"\n", "beyond the largest offset"},
      {head + "mtd0: start=0, size=1, name=a\n", "the name is not in double quotes"},
      {head + "mtd0: start=0, size=1, name=\"a\n", "the name has no closing quote"},
      {head + "mtd0: start=0, size=1, name=\"a\\n\"\n", "\\n is no escape"},
      {head + "mtd0: start=0, size=1, name=\"a\" size=2\n", "a \",\" must come between two fields"},
      {head + "mtd0: start=0, size=1, name=\"a\", flags=rw\n", "flags=rw is not a list of ro, lk and slc"},
      {head + "mtd0: start=0, size=1, name=\"a\", colour=red\n", "\"colour\" is no field"},
      {head + "mtdx: start=0, size=1, name=\"a\"\n", "the header \"mtdx\" is not known"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const auto script = ParseLayoutScript(text);
    // The last case is accepted: "mtdx" has no number, so it passes for an unknown header and
    // yields a warning. For a script that is read, the first warning is therefore taken instead of
    // the error; with no warning the text is empty and the search fails.
    const std::string said = script ? (script->warnings.empty() ? "" : script->warnings.front()) : script.error().full_text();
    EXPECT_NE(said.find(message), std::string::npos) << said;
  }
}

TEST(LayoutScript, TheDeviceOfACmdlineLine) {
  // The key is found in any case of its letters and inside a quoted argument, and the device ends
  // before the ":" of the list. A line without mtdparts= gives an empty name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x800@0x800(a)", "qv-emmc"},
      {"CMDLINE:root=/dev/x \"mtdparts=nand0:0x800@0x800(a)\"", "nand0"},
      {"cmdline:MTDPARTS=spi0.0:-@0(all)", "spi0.0"},
      {"CMDLINE:nothing here", ""},
  };
  for (const auto& [line, device] : cases) EXPECT_EQ(DeviceOfCmdline(line), device) << line;
}

}  // namespace
}  // namespace zonewright
