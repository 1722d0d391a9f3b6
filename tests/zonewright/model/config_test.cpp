/*
 * Gives JSON text to ParseConfig and paths to ReadConfig, and checks either the resulting Config
 * or the message of the error. The tables for LANGUAGE and DEVICE_SIZE paste one JSON value into
 * an otherwise valid text, so a wrong result can only come from that member. The last test writes
 * real files and expects messages that name the path that was read.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;

// The tests that use this name pass the text themselves, so nothing has to exist at the path; it
// only has to come back at the front of the messages.
const fs::path FILE_NAME = "/etc/zonewright/config.json";

// What is wrong is said after the file's name, exactly as the window's error box shows it.
TEST(ConfigTest, EveryFaultNamesTheFileAndWhatIsWrong) {
  // The column is where parsing gave up. In the third case, two spaces, 13 characters of quoted
  // name, a colon and a space make 17, so the v is column 18. The text that is cut short has 39
  // characters, and its missing brace is reported at column 40.
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"empty", "", "/etc/zonewright/config.json is not JSON: line 1, column 1"},
      {"not JSON", "APP_VERSION = v1", "/etc/zonewright/config.json is not JSON: line 1, column 1"},
      {"not JSON on the second line", "{\n  \"APP_VERSION\": v1\n}",
       "/etc/zonewright/config.json is not JSON: line 2, column 18"},
      {"cut short", R"({"APP_VERSION": "v1", "LANGUAGE": "eng")",
       "/etc/zonewright/config.json is not JSON: line 1, column 40"},
      {"top level is an array", R"([{"APP_VERSION": "v1", "LANGUAGE": "eng"}])",
       "/etc/zonewright/config.json is not a JSON object"},
      {"top level is text", R"("v1")", "/etc/zonewright/config.json is not a JSON object"},
      {"no APP_VERSION", R"({"LANGUAGE": "eng"})", "/etc/zonewright/config.json has no APP_VERSION"},
      {"APP_VERSION is checked before LANGUAGE", R"({"APP_VERSION": 1})",
       "/etc/zonewright/config.json: APP_VERSION is not text"},
      {"no LANGUAGE", R"({"APP_VERSION": "v1"})", "/etc/zonewright/config.json has no LANGUAGE"},
      {"APP_VERSION is a number", R"({"APP_VERSION": 1, "LANGUAGE": "eng"})",
       "/etc/zonewright/config.json: APP_VERSION is not text"},
      {"APP_VERSION is null", R"({"APP_VERSION": null, "LANGUAGE": "eng"})",
       "/etc/zonewright/config.json: APP_VERSION is not text"},
      {"DEVICE_SIZE is not a size", R"({"APP_VERSION": "v1", "LANGUAGE": "eng", "DEVICE_SIZE": "8 GB"})",
       "/etc/zonewright/config.json: DEVICE_SIZE is not a size in bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto config = ParseConfig(c.text, FILE_NAME);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().full_text(), c.message);
  }
}

TEST(ConfigTest, OnlyTheTextCnSelectsChinese) {
  const struct {
    const char* language;  // as written in config.json
    Language expected;
  } cases[] = {
      {R"("cn")", Language::Chinese}, {R"("CN")", Language::English},    {R"("eng")", Language::English},
      {R"("")", Language::English},   {R"(" cn")", Language::English},   {R"(7)", Language::English},
      {R"(["cn"])", Language::English}, {R"(null)", Language::English}, {R"({"cn": 1})", Language::English},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The value is pasted in as raw JSON, so a case can be a number, an array or null as well as
    // text. A LANGUAGE that is not text still parses and gives English, whereas an APP_VERSION
    // that is not text is refused.
    const auto config =
        ParseConfig(std::string(R"({"APP_VERSION": "v2.5", "LANGUAGE": )") + c.language + "}", FILE_NAME);
    ASSERT_TRUE(config) << config.error().full_text();
    EXPECT_EQ(config->language, c.expected);
    EXPECT_EQ(config->app_version, "v2.5");
  }
}

TEST(ConfigTest, OtherMembersAreIgnoredAndTheDeviceSizeIsOptional) {
  const auto config = ParseConfig(R"({"OTHER": [1, 2], "LANGUAGE": "cn", "APP_VERSION": "版本 3"})", FILE_NAME);
  ASSERT_TRUE(config) << config.error().full_text();
  // Comparing the whole Config also catches an optional member that was filled in although the
  // text does not give it.
  EXPECT_EQ(*config, (Config{"版本 3", Language::Chinese, std::nullopt, std::nullopt}));
}

// A number of bytes, or text as the kernel writes sizes (what --device-size takes); anything that
// is not a positive number of bytes that fits 64 bits is refused rather than ignored.
TEST(ConfigTest, DeviceSizeIsBytesAsANumberOrAsTheKernelWritesSizes) {
  // The 64-bit type matters: 8 * GIB is 2^33, which would overflow a 32-bit int.
  constexpr std::int64_t GIB = std::int64_t{1} << 30;
  // Both ends of the range are covered: 1 and 2^63 - 1 are accepted, 0 and 2^63 are not. The text
  // 8589934592G is 2^33 times 2^30, which is 2^63 and so one too many, though the number before
  // the suffix fits.
  const struct {
    const char* value;  // as written in config.json
    std::optional<std::int64_t> size;  // nullopt: refused
  } cases[] = {
      {"8589934592", 8 * GIB},
      {R"("8G")", 8 * GIB},
      {R"("8g")", 8 * GIB},
      {R"("0x200000000")", 8 * GIB},
      {R"("512M")", 512 << 20},
      {R"("4096K")", 4 << 20},
      {R"("1_000")", 1000},
      {"9223372036854775807", INT64_MAX},
      {"1", 1},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"8.0", std::nullopt},
      {"1e9", std::nullopt},
      {R"("0")", std::nullopt},
      {R"("-8G")", std::nullopt},
      {R"("8 G")", std::nullopt},
      {R"("8GB")", std::nullopt},
      {R"("8T")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("8589934592G")", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {R"(["8G"])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text = std::string(R"({"APP_VERSION": "v1", "LANGUAGE": "eng", "DEVICE_SIZE": )") + c.value + "}";
    const auto config = ParseConfig(text, FILE_NAME);
    if (c.size) {
      ASSERT_TRUE(config) << config.error().full_text();
      EXPECT_EQ(config->device_size, c.size);
    } else {
      ASSERT_FALSE(config);
      EXPECT_EQ(config.error().full_text(), "/etc/zonewright/config.json: DEVICE_SIZE is not a size in bytes");
    }
  }
}

TEST(ConfigTest, TheFileIsReadThroughTheFileContract) {
  const qv::test::temp_dir dir;
  const fs::path file = dir / "config.json";
  const auto missing = ReadConfig(file);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(), "cannot open " + file.string() + ": No such file or directory");

  // The temporary stream is closed at the end of the statement, so the text is written out before
  // ReadConfig opens the file.
  std::ofstream(file) << "{\"APP_VERSION\": \"v7\",\n \"LANGUAGE\": \"cn\", \"DEVICE_SIZE\": \"16G\"}\n";
  const auto config = ReadConfig(file);
  ASSERT_TRUE(config) << config.error().full_text();
  EXPECT_EQ(*config, (Config{"v7", Language::Chinese, std::int64_t{16} << 30, std::nullopt}));

  std::ofstream(file) << "{\"APP_VERSION\": \"v7\",\n \"LANGUAGE\" \"cn\"}";
  const auto broken = ReadConfig(file);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().full_text(), file.string() + " is not JSON: line 2, column 16");

  fs::create_directory(dir / "directory.json");
  EXPECT_FALSE(ReadConfig(dir / "directory.json")) << "only a regular file is read";
}

}  // namespace
}  // namespace zonewright
