// The pack job from a job file: when an argument is a job file, which keys fill which fields of the
// job, and which section or key the first failure names.
#include "pack_job_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "test_support.h"

namespace ldr::test {
namespace {

// A job file as its sections in order, each with the text of its body.
using section_list = std::vector<std::pair<std::string, std::string>>;

// Reads without error as it stands and has no DEFAULT, FLAG or SYSTEM section, so a case that
// changes one section shows the effect of that change alone.
section_list standard_job() {
  return {
      {"CHIP_NAME", "NAME=QV7085\n"},
      {"VERSION", "MAJOR=2\nMINOR=58\n"},
      {"CODE471_OPTION", "NUM=1\nPath1=ddr.bin\n"},
      {"CODE472_OPTION", "NUM=1\nPath1=usbplug.bin\n"},
      {"LOADER_OPTION", "NUM=2\nFlashData=data.bin\nFlashBoot=boot.bin\n"},
      {"OUTPUT", "PATH=out.img\n"},
  };
}

// The job with one section's body replaced, added at the end, or (body nullopt) removed.
section_list with_section(section_list job, const std::string& name, std::optional<std::string> body) {
  // The old section goes before the new one is appended, so the file never holds it twice. A
  // replaced section therefore moves to the end of the file.
  std::erase_if(job, [&](const auto& section) { return section.first == name; });
  // An empty body and nullopt differ: "" leaves a header without keys ("no key NAME in section
  // [CHIP_NAME]"), while nullopt, written {} in the tables below, leaves no header at all ("no
  // section [OUTPUT]").
  if (body) job.emplace_back(name, *body);
  return job;
}

// A body that isn't empty must end in a newline, or the next header would land on its last line.
// An empty list renders as an empty file.
std::string render(const section_list& job) {
  std::string text;
  for (const auto& [name, body] : job) text += "[" + name + "]\n" + body;
  return text;
}

class PackJobFile : public ::testing::Test {
 protected:
  result<pack_job> read_job(const std::string& text) {
    const auto path = dir_ / "build.ini";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the reader opens the file. Truncating lets a loop of cases reuse the one path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return read_pack_job_file(path.string());
  }
  pack_job read_good_job(const section_list& job) {
    auto read = read_job(render(job));
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and a default job returned; the caller's own checks still run on it.
    if (!read) ADD_FAILURE() << read.error().message;
    return read.value_or(pack_job{});
  }

  temp_dir dir_;
};

TEST_F(PackJobFile, FillsTheJobFromEveryKey) {
  // The spellings vary on purpose: key names in either case, '=' or ':' between key and value,
  // blanks around them, and a signed count. %(dir)s takes its value from DEFAULT, so Path1 becomes
  // stages/ddr.bin, and %% becomes one percent sign.
  const auto job = read_good_job({
      {"DEFAULT", "dir = stages\n"},
      {"CHIP_NAME", "name = QV7085\n"},
      {"VERSION", "Major = 2\nminor: 58\n"},
      {"CODE471_OPTION", "NUM = +2\nPath1 = %(dir)s/ddr.bin\nPATH2 = ./ddr two.bin\n"},
      {"CODE472_OPTION", "NUM = 0\nPath1 = never.bin\n"},
      {"LOADER_OPTION", "NUM = 3\nFlashHead = head.bin\nFlashData = data.bin\nFlashBoot = boot.bin\n"},
      {"OUTPUT", "PATH = out/100%%.img\n"},
      {"FLAG", "RC4_OFF = False\n471_RC4_OFF = TRUE\n"},
      {"SYSTEM", "NEWIDB = yes\nKEEPCERT = on\nHASHTYPE = Sha512\n"},
  });
  EXPECT_TRUE(job.input_from_ini);
  EXPECT_EQ(job.in_chip_str, "QV7085");
  EXPECT_EQ(job.in_verion_str, "2.58");
  EXPECT_EQ(job.in_entry471, (std::vector<std::string>{"stages/ddr.bin", "./ddr two.bin"}));
  // NUM = 0 means Path1 is not taken, although the key is there.
  EXPECT_TRUE(job.in_entry472.empty());
  // The order is fixed as data, boot, head, whatever the order in the file, where FlashHead comes
  // first.
  EXPECT_EQ(job.in_loader_entry, (std::vector<std::string>{"data.bin", "boot.bin", "head.bin"}));
  EXPECT_EQ(job.in_output, "out/100%.img");
  EXPECT_EQ(job.in_rc4_flag, 0);
  EXPECT_EQ(job.in_471_rc4, 1);
  EXPECT_TRUE(job.need_create_head);
  EXPECT_TRUE(job.keep_sec_cert);
  EXPECT_EQ(job.hash_type, "Sha512");
}

TEST_F(PackJobFile, FirstFailureNamesItsSectionOrKey) {
  const struct {
    const char* name;
    section_list job;
    const char* error;
  } cases[] = {
      {"empty file", {}, "no section [CHIP_NAME]"},
      {"chip name missing", with_section(standard_job(), "CHIP_NAME", ""), "no key NAME in section [CHIP_NAME]"},
      {"minor missing", with_section(standard_job(), "VERSION", "MAJOR=2\n"), "no key MINOR in section [VERSION]"},
      {"471 path missing", with_section(standard_job(), "CODE471_OPTION", "NUM=2\nPath1=a\n"),
       "no key Path2 in section [CODE471_OPTION]"},
      {"counts come before paths",
       with_section(with_section(standard_job(), "CODE471_OPTION", "NUM=2\nPath1=a\n"), "CODE472_OPTION", {}),
       "no section [CODE472_OPTION]"},
      {"472 section needed even without 472 stages", with_section(standard_job(), "CODE472_OPTION", {}),
       "no section [CODE472_OPTION]"},
      {"loader count before 471 paths",
       with_section(with_section(standard_job(), "CODE471_OPTION", "NUM=2\n"), "LOADER_OPTION", "FlashData=a\n"),
       "no key NUM in section [LOADER_OPTION]"},
      {"count not an integer", with_section(standard_job(), "CODE471_OPTION", "NUM=two\n"),
       "key NUM in section [CODE471_OPTION] is not an integer: two"},
      {"472 path missing", with_section(standard_job(), "CODE472_OPTION", "NUM=1\n"),
       "no key Path1 in section [CODE472_OPTION]"},
      {"output missing", with_section(standard_job(), "OUTPUT", {}), "no section [OUTPUT]"},
      {"lone percent in a path", with_section(standard_job(), "OUTPUT", "PATH=100%.img\n"),
       "key PATH in section [OUTPUT] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"missing reference in a loader path",
       with_section(standard_job(), "LOADER_OPTION", "NUM=1\nFlashBoot=%(nothing)s\n"),
       "key FlashBoot in section [LOADER_OPTION] refers to missing key nothing"},
      {"lone percent in a flag", with_section(standard_job(), "FLAG", "RC4_OFF=5%\n"),
       "key RC4_OFF in section [FLAG] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"lone percent in the hash type", with_section(standard_job(), "SYSTEM", "HASHTYPE=%\n"),
       "key HASHTYPE in section [SYSTEM] has a '%' that is neither '%%' nor a reference '%(key)s'"},
      {"duplicate key", with_section(standard_job(), "OUTPUT", "PATH=a\npath=b\n"),
       "line 18: duplicate key path in section [OUTPUT]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto job = read_job(render(c.job));
    // The message exists only when the read failed, so a job that reads well must stop here; that
    // ends the whole test, and later cases do not run.
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().message, c.error);
  }
}

TEST_F(PackJobFile, UnreadKeysMayHoldAnything) {
  // A lone percent sign is an error only in a key that is read, and these counts keep both from
  // being read. For CODE471_OPTION a negative count works like 0; for LOADER_OPTION only 0 does,
  // as LoaderStagesByPresenceNotByCount shows.
  const auto job = read_good_job(with_section(
      with_section(standard_job(), "LOADER_OPTION", "NUM=0\nFlashData=%\n"), "CODE471_OPTION", "NUM=-1\nPath1=%\n"));
  EXPECT_TRUE(job.in_entry471.empty());
  EXPECT_TRUE(job.in_loader_entry.empty());
}

// The two keys have opposite defaults and do not affect each other. RC4_OFF gives 0 only for 0 or
// false in any case, and 1 for the other values here, even "no" and "off". 471_RC4_OFF gives 1
// only for 1 or true, so "yes" leaves it 0.
TEST_F(PackJobFile, Rc4Flags) {
  const struct {
    const char* flag_body;  // nullptr: no FLAG section
    int rc4_flag;
    int rc4_471;
  } cases[] = {
      {nullptr, 1, 0},
      {"", 1, 0},
      {"RC4_OFF =\n471_RC4_OFF =\n", 1, 0},
      {"RC4_OFF = 0\n", 0, 0},
      {"rc4_off = false\n", 0, 0},
      {"RC4_OFF = FALSE\n", 0, 0},
      {"RC4_OFF = 1\n", 1, 0},
      {"RC4_OFF = no\n", 1, 0},
      {"RC4_OFF = off\n", 1, 0},
      {"471_RC4_OFF = True\n", 1, 1},
      {"471_RC4_OFF = 1\n", 1, 1},
      {"471_RC4_OFF = yes\n", 1, 0},
      {"471_RC4_OFF = 0\n", 1, 0},
      {"RC4_OFF = 0\n471_RC4_OFF = true\n", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag_body ? c.flag_body : "no FLAG section");
    // The standard job has no FLAG section, so nullopt leaves it unchanged. The explicit optional
    // gives both arms of the conditional one type.
    const auto job = read_good_job(with_section(standard_job(), "FLAG",
                                                c.flag_body ? std::optional<std::string>(c.flag_body) : std::nullopt));
    EXPECT_EQ(job.in_rc4_flag, c.rc4_flag);
    EXPECT_EQ(job.in_471_rc4, c.rc4_471);
  }
}

// NUM only switches the loader stages on or off: 0 gives none, and other values, even -1 or 7,
// take the keys that are present. A missing key is no error here, unlike a missing PathN of a
// counted 471 stage.
TEST_F(PackJobFile, LoaderStagesByPresenceNotByCount) {
  const struct {
    const char* body;
    std::vector<std::string> loaders;
  } cases[] = {
      {"NUM = 0\nFlashData = d\nFlashBoot = b\nFlashHead = h\n", {}},
      {"NUM = 0\n", {}},
      {"NUM = 1\nFlashBoot = b\n", {"b"}},
      {"NUM = -1\nFlashHead = h\nFlashData = d\n", {"d", "h"}},
      {"NUM = 7\nFlashBoot = b\nFlashHead = h\nFlashData = d\n", {"d", "b", "h"}},
      {"NUM = 3\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read_good_job(with_section(standard_job(), "LOADER_OPTION", c.body)).in_loader_entry, c.loaders);
  }
}

// DEFAULT keys reach the job only through a SYSTEM section, and an empty one is enough. Values
// that are not understood, such as maybe, 2 or md5, leave the defaults: false, false and sha256.
// The hash name matches in any case but keeps its spelling. Unlike the FLAG keys, these switches
// also take yes and on.
TEST_F(PackJobFile, SystemKeysOnlyWhenTheSectionExists) {
  const struct {
    const char* name;
    section_list job;
    bool create_head;
    bool keep_cert;
    const char* hash_type;
  } cases[] = {
      {"no SYSTEM section", standard_job(), false, false, "sha256"},
      {"DEFAULT keys without SYSTEM",
       with_section(standard_job(), "DEFAULT", "NEWIDB = yes\nKEEPCERT = 1\nHASHTYPE = sha512\n"), false, false,
       "sha256"},
      {"DEFAULT keys with an empty SYSTEM",
       with_section(with_section(standard_job(), "DEFAULT", "NEWIDB = yes\nKEEPCERT = 1\nHASHTYPE = sha512\n"),
                    "SYSTEM", ""),
       true, true, "sha512"},
      {"SHA512 kept as written", with_section(standard_job(), "SYSTEM", "HASHTYPE = SHA512\n"), false, false,
       "SHA512"},
      {"other hash ignored", with_section(standard_job(), "SYSTEM", "HASHTYPE = md5\n"), false, false, "sha256"},
      {"false values", with_section(standard_job(), "SYSTEM", "NEWIDB = Off\nKEEPCERT = no\n"), false, false,
       "sha256"},
      {"other values ignored", with_section(standard_job(), "SYSTEM", "NEWIDB = maybe\nKEEPCERT = 2\n"), false,
       false, "sha256"},
      {"true values", with_section(standard_job(), "SYSTEM", "newidb = TRUE\nKeepCert = 1\n"), true, true,
       "sha256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto job = read_good_job(c.job);
    EXPECT_EQ(job.need_create_head, c.create_head);
    EXPECT_EQ(job.keep_sec_cert, c.keep_cert);
    EXPECT_EQ(job.hash_type, c.hash_type);
  }
}

TEST_F(PackJobFile, FileThatCannotBeOpenedReadsAsEmpty) {
  // A directory yields no text, even for root, whom permission bits would not stop. The caller
  // sees the same error as for an empty file, not one about opening or reading.
  fs::create_directory(dir_ / "job.ini");
  const auto job = read_pack_job_file((dir_ / "job.ini").string());
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().message, "no section [CHIP_NAME]");
}

}  // namespace
}  // namespace ldr::test
