// --edit and --apply run in-process on files in a temporary directory: each operation writes the
// bytes the window's edit writes through the editing session, a dry run leaves the file alone, a
// list the kernel refuses needs --force, the backup holds the old bytes, and a script read from
// standard input applies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "check_command.h"
#include "editing_session.h"
#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;

// Written as a save writes it, so that a run that changes nothing and a save agree byte for byte.
constexpr const char* PARAMETER =
    "# board\n"
    "CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@0x00004000(misc),"
    "0x00000800@0x00006000(trust),-@0x00006800(userdata:grow) rootwait\n";

// A file that cannot be opened reads as empty text, so a comparison with the expected bytes fails
// instead of throwing.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next statement reads it. An existing file is replaced.
void WriteText(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

struct Outcome {
  CommandStatus status;
  std::string out;
  std::string err;
};

// Runs one command line with string streams in place of the standard ones. out and err are kept
// apart so that a test can tell which of them a message went to.
Outcome RunZonewright(const std::vector<std::string>& arguments, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const CommandStatus status = RunCommandLine(arguments, in, out, err);
  return {status, out.str(), err.str()};
}

class EditCommand : public testing::Test {
 protected:
  void SetUp() override { WriteText(file_, PARAMETER); }

  // Works on a copy, so one operation list can serve several runs: resize, misc, 8M becomes
  // --edit, the file's path, resize, misc, 8M. Options such as --force may follow the operations.
  std::vector<std::string> Edit(std::vector<std::string> operations) {
    operations.insert(operations.begin(), {"--edit", file_.string()});
    return operations;
  }

  // Declared before file_, whose initializer needs its path: members are initialized in the order
  // they are declared.
  qv::test::temp_dir dir_;
  const fs::path file_ = dir_.path() / "parameter.txt";
};

struct SessionCase {
  const char* title;
  std::vector<std::string> operations;
  std::function<void(EditingSession&)> window;  // the same edit as the window's handlers make it
  // A forced write still ends in Problems, so a case that needs --force has to say so.
  CommandStatus status = CommandStatus::Clean;
};

TEST_F(EditCommand, EveryOperationWritesWhatTheWindowsEditWrites) {
  // Rows count from 0, as in mtd0: uboot, misc, trust, userdata. Modify takes name and size
  // together, so a rename repeats the present size: trust has 0x800 sectors of 512 bytes, which is
  // 1 MB, and misc has 0x2000, which is 4 MB. InsertForward(1) puts the new row at 1 and moves
  // misc to 2; InsertBackward(1) puts it at 2, after misc.
  const std::vector<SessionCase> cases = {
      {"resize in MB", {"resize", "misc", "8M"}, [](EditingSession& s) { (void)s.Modify(1, "misc", "8", SizeUnit::MB); }},
      {"resize in KB", {"resize", "misc", "3000K"}, [](EditingSession& s) { (void)s.Modify(1, "misc", "3000", SizeUnit::KB); }},
      {"resize the last row", {"resize", "userdata", "1G"},
       [](EditingSession& s) { (void)s.Modify(3, "userdata:grow", "1024", SizeUnit::MB); }},
      {"rename", {"rename", "trust", "tee"}, [](EditingSession& s) { (void)s.Modify(2, "tee", "1", SizeUnit::MB); }},
      {"rename by number", {"rename", "mtd1", "env"}, [](EditingSession& s) { (void)s.Modify(1, "env", "4", SizeUnit::MB); }},
      {"delete", {"delete", "misc"}, [](EditingSession& s) { (void)s.Delete(1); }},
      {"insert-before", {"insert-before", "misc", "dtb", "1M"},
       [](EditingSession& s) {
         (void)s.InsertForward(1);
         (void)s.Modify(1, "dtb", "1", SizeUnit::MB);
       }},
      {"insert-after", {"insert-after", "misc", "dtb", "512K"},
       [](EditingSession& s) {
         (void)s.InsertBackward(1);
         (void)s.Modify(2, "dtb", "512", SizeUnit::KB);
       }},
      // Two partitions then grow to the end, which the kernel refuses: written only with --force.
      {"insert-after the last row", {"insert-after", "userdata", "extra", "-", "--force"},
       [](EditingSession& s) {
         (void)s.InsertBackward(3);
         (void)s.Modify(4, "extra", "", SizeUnit::MB);
       },
       CommandStatus::Problems},
      {"hide", {"hide", "trust"}, [](EditingSession& s) { s.SetHidden(2, true); }},
      {"hide, then show", {"hide", "trust", "show", "trust"},
       [](EditingSession& s) {
         // A hidden row keeps its index, so the second call reaches the same partition, just as
         // the command still finds it by name.
         s.SetHidden(2, true);
         s.SetHidden(2, false);
       }},
      {"flags", {"flags", "uboot", "ro,lk"}, [](EditingSession& s) { s.SetFlags(0, {true, true, false}); }},
      {"flags none", {"flags", "uboot", "ro", "flags", "uboot", "none"},
       [](EditingSession& s) {
         // A later flags operation replaces the earlier set instead of adding to it, so the empty
         // set leaves no flag.
         s.SetFlags(0, {true, false, false});
         s.SetFlags(0, {});
       }},
      {"operations in order", {"resize", "misc", "8M", "delete", "trust", "rename", "mtd0", "loader"},
       [](EditingSession& s) {
         (void)s.Modify(1, "misc", "8", SizeUnit::MB);
         (void)s.Delete(2);
         (void)s.Modify(0, "loader", "4", SizeUnit::MB);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The previous case changed the file, so each one starts again from the same text.
    WriteText(file_, PARAMETER);
    const Outcome run = RunZonewright(Edit(c.operations));
    EXPECT_EQ(run.status, c.status) << run.err;

    // The session works on a file of its own, leaving the command's result untouched for the
    // comparison.
    const fs::path by_window = dir_.path() / "window.txt";
    WriteText(by_window, PARAMETER);
    EditingSession session;
    ASSERT_TRUE(session.Open(by_window).has_value());
    // The edits' results are discarded, so one that the session refuses shows up only as a
    // difference in the bytes below.
    c.window(session);
    ASSERT_TRUE(session.Save().has_value());
    EXPECT_EQ(ReadText(file_), ReadText(by_window));
  }
}

TEST_F(EditCommand, AWrongOperationWritesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"resize", "nothing", "1M"},                  // no such partition
      {"delete", "mtd4"},                           // past the last partition
      {"delete", "mtd99999999999999999999999"},
      {"rename", "misc", "a,b"},                    // a name that breaks the list
      {"resize", "misc", "1M", "delete", "nothing"},  // a later operation fails: the first is not written
      {"resize", "misc", "-"},                      // only the last row grows
      {"insert-before", "misc", "x", "-"},
  };
  // The file is not rewritten between cases: each must leave it as it was, so a stray write would
  // also show in the cases after it.
  for (const auto& operations : cases) {
    SCOPED_TRACE(operations.front() + " " + operations[1]);
    const Outcome run = RunZonewright(Edit(operations));
    EXPECT_EQ(run.status, CommandStatus::Unusable);
    EXPECT_NE(run.err.find("nothing is written"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(file_), PARAMETER);
  }
}

TEST_F(EditCommand, NoActLeavesBytesAndTime) {
  // A time far in the past makes even a rewrite with identical bytes visible, because it would set
  // the present time.
  const ::utimbuf old_time{1000000000, 1000000000};
  ASSERT_EQ(::utime(file_.c_str(), &old_time), 0);
  const Outcome run = RunZonewright(Edit({"resize", "misc", "8M", "--no-act"}));
  EXPECT_EQ(run.status, CommandStatus::Clean) << run.err;
  EXPECT_NE(run.out.find("old: CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00002000@"),
            std::string::npos) << run.out;
  // 8 MB is 16384 sectors of 512 bytes, so the size of misc goes from 0x2000 to 0x4000 while its
  // start stays.
  EXPECT_NE(run.out.find("new: CMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00004000@"),
            std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("no change"), std::string::npos);
  EXPECT_EQ(ReadText(file_), PARAMETER);
  struct stat after{};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, old_time.modtime);
}

TEST_F(EditCommand, ARefusedListNeedsForce) {
  // Hiding every row leaves the kernel an empty list, which it refuses.
  const std::vector<std::string> hide_all = {"hide", "uboot", "hide", "misc", "hide", "trust", "hide", "userdata"};
  // The reason goes to standard output with the report, and the hint about --force to standard
  // error.
  const Outcome refused = RunZonewright(Edit(hide_all));
  EXPECT_EQ(refused.status, CommandStatus::Problems);
  EXPECT_NE(refused.out.find("fatal: "), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadText(file_), PARAMETER);

  auto forced_arguments = Edit(hide_all);
  forced_arguments.push_back("--force");
  const Outcome forced = RunZonewright(forced_arguments);
  // The force option permits the write but does not turn the status into Clean.
  EXPECT_EQ(forced.status, CommandStatus::Problems);
  // Hidden partitions are left out of the list, so only the device name and its colon remain, and
  // the rest of the command line is kept.
  EXPECT_EQ(ReadText(file_), "# board\nCMDLINE:console=ttyS2 mtdparts=qv-emmc: rootwait\n");
}

TEST_F(EditCommand, BackupHoldsTheOldBytes) {
  const fs::path copy = dir_.path() / "parameter.old";
  const Outcome run = RunZonewright(Edit({"delete", "trust", "--backup", copy.string()}));
  EXPECT_EQ(run.status, CommandStatus::Clean) << run.err;
  EXPECT_EQ(ReadText(copy), PARAMETER);
  EXPECT_EQ(ReadText(file_).find("(trust)"), std::string::npos);

  // The parameter file itself is no place for its backup.
  WriteText(file_, PARAMETER);
  // The same deletion succeeded above on the same text, so the backup path alone accounts for the
  // refusal.
  const Outcome itself = RunZonewright(Edit({"delete", "trust", "--backup", file_.string()}));
  EXPECT_EQ(itself.status, CommandStatus::Unusable);
  EXPECT_EQ(ReadText(file_), PARAMETER);
}

TEST_F(EditCommand, AnEditedDumpAppliesFromStandardInput) {
  const Outcome dump = RunZonewright({"--dump", file_.string()});
  ASSERT_EQ(dump.status, CommandStatus::Clean) << dump.err;
  std::string script = dump.out;
  // The row exactly as the dump prints it, in sectors. The test depends on this spelling to find
  // the text it replaces.
  const std::string misc = "mtd1: start=0x4000, size=0x2000, name=\"misc\"";
  ASSERT_NE(script.find(misc), std::string::npos) << script;
  // One row changes name, size and flags at once. Three sectors are 1536 bytes, a size that no
  // whole number of KB gives.
  script.replace(script.find(misc), misc.size(), "mtd1: start=0x4000, size=0x3, name=\"env\", flags=ro");
  script.insert(script.find("mtd0"), "label: ignored\n");

  const Outcome run = RunZonewright({"--apply", "-", file_.string()}, script);
  EXPECT_EQ(run.status, CommandStatus::Clean) << run.err;
  EXPECT_NE(run.err.find("warning: standard input: line 4: the header \"label\" is not known"), std::string::npos)
      << run.err;
  // trust keeps its start at 0x6000 although misc shrank: the starts come from the script and the
  // gap stays. The comment line and the other kernel arguments survive.
  EXPECT_EQ(ReadText(file_),
            "# board\nCMDLINE:console=ttyS2 mtdparts=qv-emmc:0x00002000@0x00002000(uboot),0x00000003@0x00004000(env)ro,"
            "0x00000800@0x00006000(trust),-@0x00006800(userdata:grow) rootwait\n");
}

TEST_F(EditCommand, AScriptThatCannotBeAppliedWritesNothing) {
  const std::string head = "zonewright-layout: 1\ndevice: qv-emmc\nunit: sectors\n";
  // An unknown field in a row is an error, unlike an unknown header, which only draws a warning.
  // The third script brings its own header because its device must differ from the file's qv-emmc.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "mtd0: start=0x2000, size=0x800, name=\"a\"\nmtd1: start=0x2800, size=0x800\n", "line 5: the row has no name="},
      {head + "mtd0: start=0x2000, size=0x800, name=\"a\", color=red\n", "line 4: \"color\" is no field"},
      {"zonewright-layout: 1\ndevice: other\nunit: sectors\nmtd0: start=0x0, size=-, name=\"a\"\n",
       "is for the device \"other\""},
      {head + "mtd0: start=0x0, size=-, name=\"a b\"\n", "white space"},
  };
  for (const auto& [script, message] : cases) {
    SCOPED_TRACE(message);
    const Outcome run = RunZonewright({"--apply", "-", file_.string()}, script);
    EXPECT_EQ(run.status, CommandStatus::Unusable);
    // Matches a part of the message only, so the wording around it may change.
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(file_), PARAMETER);
  }
}

}  // namespace
}  // namespace zonewright
