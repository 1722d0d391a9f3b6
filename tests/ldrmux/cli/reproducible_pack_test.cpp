// Reproducible images: SOURCE_DATE_EPOCH fixes the release time, so two packs of the same inputs
// give the same bytes; a value that is no such time is refused before anything is written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <thread>

#include "command_runs.h"
#include "image_format.h"
#include "messages.h"
#include "report.h"
#include "test_support.h"

namespace ldr::test {
namespace {

// Sets an environment variable for the life of the object and restores it afterwards.
class scoped_env {
 public:
  // Copies the present value before set() runs, because the text getenv points to may be
  // overwritten or freed once the variable changes. If the variable was not set, old_ stays empty
  // and the destructor removes the variable again.
  scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    set(value);
  }
  ~scoped_env() { set(old_); }
  // A copy would restore the variable a second time, at the end of its own life.
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  // An empty optional removes the variable, while an empty string sets it to nothing; the refusal
  // tests depend on that difference. tzset runs whichever variable changed, because localtime_r
  // need not reread TZ by itself.
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
    ::tzset();
  }
  // The pointer is kept, not the text, so the name must outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

class ReproduciblePack : public ::testing::Test {
 protected:
  temp_dir dir;

  void SetUp() override {
    write_bytes(dir / "ddr.bin", pattern(100, 1));
    write_bytes(dir / "data.bin", pattern(3000, 2));
  }
  // With a release time, pack is given it by --release_time or by the job's RELEASE_TIME.
  run_result pack_options(const std::string& output, const std::optional<std::string>& release = std::nullopt) {
    // Both inputs lie in the temporary directory, and so does the image, which lets listing()
    // notice a stray output.
    std::vector<std::string> args{"pack", "--chip", "QV7085", "--loader_ver", "1.32", "--entry_471",
                                  (dir / "ddr.bin").string(), "--entry_loader", (dir / "data.bin").string(),
                                  "--create_head", "--output", (dir / output).string()};
    // Tests whether a value was given, not whether it has text: an empty string still reaches the
    // command as an empty --release_time.
    if (release) args.insert(args.end(), {"--release_time", *release});
    return run(args);
  }
  // Describes the same chip, version and stages as pack_options, but through an ini file. That
  // file is written to build.ini in the test directory, so a test that compares listings must
  // remove it first.
  run_result pack_job_file(const std::string& output, const std::optional<std::string>& release = std::nullopt) {
    const std::string d = dir.path().string();
    std::string text = "[CHIP_NAME]\nNAME = QV7085\n[VERSION]\nMAJOR = 1\nMINOR = 32\n[CODE471_OPTION]\nNUM = 1\n"
                       "Path1 = " + d + "/ddr.bin\n[CODE472_OPTION]\nNUM = 0\n[LOADER_OPTION]\nNUM = 1\n"
                       "FlashData = " + d + "/data.bin\n[OUTPUT]\nPATH = " + d + "/" + output + "\n";
    if (release) text += "[SYSTEM]\nRELEASE_TIME = " + *release + "\n";
    write_bytes(dir / "build.ini", byte_vector(text.begin(), text.end()));
    return run({(dir / "build.ini").string()});
  }
  // Sorted because directory_iterator gives names in no fixed order, and two listings are compared
  // with ==.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ReproduciblePack, TwoPacksASecondApartAreByteIdentical) {
  // A zone far from UTC shows that the fixed instant is written in UTC, not in local time.
  const scoped_env zone("TZ", "XYZ-9");
  const scoped_env epoch("SOURCE_DATE_EPOCH", "1700000000");  // 2023-11-14T22:13:20Z
  const struct {
    const char* name;
    std::function<run_result(const std::string&)> pack;
  } inputs[] = {{"options", [this](const std::string& output) { return pack_options(output); }},
                {"job file", [this](const std::string& output) { return pack_job_file(output); }}};
  // The second round overwrites the first round's images. Within the job file round the two files
  // differ in their output path, so equality also shows that the path does not reach the image.
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    ASSERT_TRUE(input.pack("first.img").lines().back().starts_with("pack loader ok."));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the clock's second moves on
    ASSERT_TRUE(input.pack("second.img").lines().back().starts_with("pack loader ok."));
    const auto first = read_bytes(dir / "first.img");
    EXPECT_EQ(first, read_bytes(dir / "second.img"));
    EXPECT_EQ(u16_at(first, 14), 2023);
    // The release time takes seven bytes from offset 14: a two-byte year, then month, day, hour,
    // minute and second. In XYZ-9, nine hours ahead of UTC, local time would be 07:13:20 on the
    // 15th, so a zone error changes both day and hour.
    EXPECT_EQ((byte_vector(first.begin() + 16, first.begin() + 21)), (byte_vector{11, 14, 22, 13, 20}));
  }
}

TEST_F(ReproduciblePack, EpochLimitsAreWrittenExactly) {
  const scoped_env zone("TZ", "XYZ-9");
  // The year is stored low byte first: 1970 is 0x07B2, giving B2 07, and 9999 is 0x270F, giving 0F
  // 27.
  const std::pair<const char*, byte_vector> cases[] = {
      {"0", {0xB2, 0x07, 1, 1, 0, 0, 0}},                     // 1970-01-01T00:00:00
      {"253402300799", {0x0F, 0x27, 12, 31, 23, 59, 59}},     // 9999-12-31T23:59:59, the last that fits
      {"0000000001", {0xB2, 0x07, 1, 1, 0, 0, 1}},            // leading zeros are still an integer
  };
  for (const auto& [value, release] : cases) {
    SCOPED_TRACE(value);
    const scoped_env epoch("SOURCE_DATE_EPOCH", value);
    ASSERT_TRUE(pack_options("loader.img").lines().back().starts_with("pack loader ok."));
    const auto image = read_bytes(dir / "loader.img");
    EXPECT_EQ((byte_vector(image.begin() + 14, image.begin() + 21)), release);
  }
}

TEST_F(ReproduciblePack, WithoutTheVariableTheLocalTimeIsWritten) {
  // Removes a value inherited from the caller's environment, which would otherwise fix the time.
  const scoped_env epoch("SOURCE_DATE_EPOCH", std::nullopt);
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(pack_options("loader.img").lines().back().starts_with("pack loader ok."));
  std::tm local{};
  ::localtime_r(&before, &local);
  const auto image = read_bytes(dir / "loader.img");
  // tm_year counts from 1900 and tm_mon from 0, so December is 11 there and 12 in the image. Day
  // and time are not compared, as the clock moves on between reading it and packing.
  EXPECT_EQ(u16_at(image, 14), local.tm_year + 1900);
  EXPECT_EQ(image[16], local.tm_mon + 1);
}

TEST_F(ReproduciblePack, AValueThatIsNoTimeIsRefusedBeforeAnythingIsWritten) {
  const auto before = listing();
  // The empty string is a variable that is set, so it is refused rather than treated as absent.
  // 253402300800 is one second past the last accepted value, and the 23-digit number does not fit
  // in 64 bits.
  for (const char* value : {"", "1.5", "-1", "+1", " 1", "1 ", "1e9", "0x10", "now", "253402300800",
                            "99999999999999999999999", "1\x1b[2J"}) {
    SCOPED_TRACE(value);
    const scoped_env epoch("SOURCE_DATE_EPOCH", value);
    // Both packs run before the loop body starts, so the listing below judges the two together.
    for (const auto& result : {pack_options("loader.img"), pack_job_file("loader.img")}) {
      EXPECT_EQ(result.lines(), (std::vector<std::string>{format_message(msg::INVALID_SOURCE_DATE_EPOCH,
                                                                         escaped(value).c_str())}));
    }
    // pack_job_file wrote this file itself; left in place, it would make the listing differ.
    fs::remove(dir / "build.ini");
    EXPECT_EQ(listing(), before) << "neither the image nor an ID block was written";
  }
}

// The fields a user names are stored as written: no zone turns them into another hour, and they
// win over SOURCE_DATE_EPOCH.
TEST_F(ReproduciblePack, AnExplicitReleaseTimeIsStoredAsWritten) {
  const std::pair<const char*, byte_vector> times[] = {
      {"2024-02-29T23:59:59", {0xE8, 0x07, 2, 29, 23, 59, 59}},  // a leap day, the last second of a day
      {"0000-01-01T00:00:00", {0x00, 0x00, 1, 1, 0, 0, 0}},
      {"9999-12-31T23:59:59", {0x0F, 0x27, 12, 31, 23, 59, 59}},
  };
  // POSIX zone signs run backwards: XYZ-9 is nine hours ahead of UTC and ABC+11 eleven behind, so
  // a conversion in either direction would show.
  for (const char* zone_name : {"UTC", "XYZ-9", "ABC+11"}) {
    const scoped_env zone("TZ", zone_name);
    for (const auto& epoch_value : {std::optional<std::string>{}, std::optional<std::string>{"1700000000"}}) {
      const scoped_env epoch("SOURCE_DATE_EPOCH", epoch_value);
      for (const auto& [text, fields] : times) {
        for (const bool from_job_file : {false, true}) {
          SCOPED_TRACE(std::string(zone_name) + (epoch_value ? " with" : " without") + " SOURCE_DATE_EPOCH, " + text +
                       (from_job_file ? " from a job file" : " from options"));
          const auto result = from_job_file ? pack_job_file("loader.img", text) : pack_options("loader.img", text);
          // Must stop the test on failure, since loader.img from the previous round would
          // otherwise be read as this round's result.
          ASSERT_TRUE(result.lines().back().starts_with("pack loader ok.")) << result.out;
          const auto image = read_bytes(dir / "loader.img");
          EXPECT_EQ((byte_vector(image.begin() + 14, image.begin() + 21)), fields);
        }
      }
    }
  }
}

TEST_F(ReproduciblePack, AReleaseTimeThatIsNoDateAndTimeIsRefusedBeforeAnythingIsWritten) {
  const scoped_env epoch("SOURCE_DATE_EPOCH", "1700000000");  // valid: the refusal is the release time's
  const auto before = listing();
  // Several values have the 19 characters of a valid time, such as 2024-1-01T00:00:000, so length
  // alone cannot reject them. 2023-02-29 has valid digits but names a day that year lacks.
  for (const char* value : {"", "2023-02-29T00:00:00", "2024-13-01T00:00:00", "2024-01-01T24:00:00",
                            "2024-01-01T00:60:00", "2024-01-01T00:00:60", "2024-01-01 00:00:00", "2024-01-01T00:00",
                            "2024-01-01T00:00:00Z", "24-01-01T00:00:00", "10000-01-01T00:00:00", "+024-01-01T00:00:00",
                            "2024-1-01T00:00:000", "2024-01-01t00:00:00", "2024-01-01T00:00:0\x1b"}) {
    SCOPED_TRACE(value);
    for (const auto& result : {pack_options("loader.img", value), pack_job_file("loader.img", value)}) {
      // The message must be the whole output, with the value escaped so that a control character
      // such as the final \x1b is not printed raw.
      EXPECT_EQ(result.lines(), (std::vector<std::string>{format_message(msg::INVALID_RELEASE_TIME, escaped(value).c_str())}));
      EXPECT_EQ(result.status, command_status::failed);
    }
    fs::remove(dir / "build.ini");
    EXPECT_EQ(listing(), before) << "neither the image nor an ID block was written";
  }
}

}  // namespace
}  // namespace ldr::test
