// The status line under the list: the device's size from config.json, the space the list takes,
// what is free and the erase block; a row past the device's end is marked in the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"

namespace zonewright_test {
namespace {

// uboot (4MB at 4 MB), misc (4MB at 8 MB): the list ends at 12 MB.
const std::string TWO_PARTITIONS = "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc)ro\n";
const std::string GROWING = "CMDLINE:mtdparts=qv-emmc:0x00002000@0x00002000(uboot),-@0x00004000(userdata)\n";

constexpr int FLAGS_COLUMN = 4;

class StatusLineTest : public FrameTest {
 protected:
  void StartWith(const std::string& language, const std::string& device, const std::string& table) {
    StartFrame(R"({"APP_VERSION": "v1.0", "LANGUAGE": ")" + language + "\"" + device + "}");
    const fs::path file = data_dir_ / "parameter.txt";
    WriteText(file, table);
    Load(file);
  }

  std::string StatusLine() const { return Utf8(frame_->m_status_line->GetLabelText()); }
};

TEST_F(StatusLineTest, TheDeviceAndWhatTheListTakes) {
  const struct {
    const char* name;
    std::string language;
    std::string device;  // members of config.json
    std::string table;
    std::string line;
  } cases[] = {
      {"no device size", "eng", "", TWO_PARTITIONS, "Device size unknown, used: 12 MB"},
      {"no device size, a growing partition", "eng", "", GROWING,
       "Device size unknown, used: 8 MB and the rest of the device"},
      {"device size", "eng", R"(, "DEVICE_SIZE": "64M")", TWO_PARTITIONS, "Device: 64 MB, used: 12 MB, free: 52 MB"},
      {"a growing partition takes the rest", "eng", R"(, "DEVICE_SIZE": "32G")", GROWING,
       "Device: 32 GB, used: 32 GB, free: 0 B"},
      {"erase block", "eng", R"(, "DEVICE_SIZE": "64M", "ERASE_SIZE": "512K")", TWO_PARTITIONS,
       "Device: 64 MB, used: 12 MB, free: 52 MB, erase block: 512 KB"},
      {"past the end", "eng", R"(, "DEVICE_SIZE": "10M")", TWO_PARTITIONS, "Device: 10 MB, used: 12 MB, free: 0 B"},
      {"in Chinese", "cn", R"(, "DEVICE_SIZE": "64M", "ERASE_SIZE": "512K")", TWO_PARTITIONS,
       "设备: 64 MB，已用: 12 MB，空闲: 52 MB，擦除块: 512 KB"},
      {"in Chinese, no device size", "cn", "", TWO_PARTITIONS, "设备大小未知，已用: 12 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(c.language, c.device, c.table);
    EXPECT_TRUE(frame_->messages.empty());
    EXPECT_EQ(StatusLine(), c.line);
  }
}

// The line follows the rows.
TEST_F(StatusLineTest, AnEditChangesTheLine) {
  StartWith("eng", R"(, "DEVICE_SIZE": "64M")", TWO_PARTITIONS);
  Select(1);
  RunMenu(frame_->m_mm_delete);
  EXPECT_EQ(StatusLine(), "Device: 64 MB, used: 8 MB, free: 56 MB");
}

// Past the end: a colour of its own and the words in the flags column, after the flags; an edit
// that brings the row back in takes both away.
TEST_F(StatusLineTest, ARowPastTheEndIsMarkedInTheList) {
  StartWith("eng", R"(, "DEVICE_SIZE": "10M")", TWO_PARTITIONS);
  wxListCtrl* list = frame_->m_listCtrl_partition;
  EXPECT_EQ(Utf8(list->GetItemText(0, FLAGS_COLUMN)), "");
  EXPECT_EQ(Utf8(list->GetItemText(1, FLAGS_COLUMN)), "ro, past the device's end");
  EXPECT_EQ(list->GetItemBackgroundColour(0), wxColour("WHITE"));
  const wxColour past = list->GetItemBackgroundColour(1);
  EXPECT_NE(past, wxColour("WHITE"));
  // Light under the black text, so that it reads in a dark theme as in a light one.
  EXPECT_GT(past.GetLuminance(), 0.7);
  EXPECT_EQ(list->GetItemTextColour(1), wxColour("BLACK"));
  Select(1);
  Modify("1", "misc");
  EXPECT_EQ(Utf8(list->GetItemText(1, FLAGS_COLUMN)), "ro");
  EXPECT_EQ(list->GetItemBackgroundColour(1), wxColour("WHITE"));
}

}  // namespace
}  // namespace zonewright_test
