/*
 * Turns the program's arguments into one CommandLine record, or an error that names what is wrong,
 * and holds the usage, help and version texts. getopt_long splits the arguments by a table of long
 * options; each option found is stored in the record at once, while a second, temporary record
 * notes which kinds of option came and gathers the plain arguments in order. Rules that need the
 * whole line, such as which options go together and how many files a mode takes, are checked after
 * the scan, and there the words of an edit become operations. getopt_long keeps its position in
 * global variables, so two threads must not parse at the same time.
 */
#include "command_line_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>

#include "device_size.h"
#include "message_text.h"
#include "qv_version.h"

namespace zonewright {
namespace {

// The long options start at 256, above any character code, so they cannot collide with what
// getopt_long returns by itself: 'h', ':', '?' and 1 for a plain argument.
enum OptionCode : int {
  SHORT_HELP = 'h',
  CHECK = 256,
  DUMP,
  APPLY,
  EDIT,
  JSON,
  EXPORT,
  BLKDEV,
  DEVICE_SIZE,
  ERASE_SIZE,
  CMDLINE_MAX,
  FITS,
  NO_ACT,
  FORCE,
  BACKUP,
  HELP,
  VERSION
};

// Optional means that getopt_long takes a value only from the same argument: --check=a.txt carries
// one, while in "--check a.txt" the file arrives as a plain argument. Both end up in Seen::files.
enum class Value { None, Required, Optional };

// One row of the table that drives both the scan and the names in error messages; `code` is what
// getopt_long returns for the option and what TakeOption switches on.
struct OptionSpec {
  const char* name;
  Value value;
  int code;
};

// A new option needs a code, a row here (and the array's size), a case in TakeOption and a line in
// HelpText. getopt_long also accepts a unique beginning of a name, such as --dev for
// --device-size, so a new name can make a short form ambiguous that worked before.
constexpr std::array<OptionSpec, 16> OPTIONS = {{
    {"check", Value::Optional, CHECK},
    {"dump", Value::Optional, DUMP},
    {"apply", Value::Required, APPLY},
    {"edit", Value::Optional, EDIT},
    {"json", Value::None, JSON},
    {"export", Value::Required, EXPORT},
    {"blkdev", Value::Required, BLKDEV},
    {"device-size", Value::Required, DEVICE_SIZE},
    {"erase-size", Value::Required, ERASE_SIZE},
    {"cmdline-max", Value::Required, CMDLINE_MAX},
    {"fits", Value::Required, FITS},
    {"no-act", Value::None, NO_ACT},
    {"force", Value::None, FORCE},
    {"backup", Value::Required, BACKUP},
    {"help", Value::None, HELP},
    {"version", Value::None, VERSION},
}};

// `code` must have a row in OPTIONS, since the search result is used without a test for the end.
// SHORT_HELP has no row and must not be passed; it takes no value, so the messages about values do
// not meet it.
std::string OptionName(int code) {
  const auto option = std::find_if(OPTIONS.begin(), OPTIONS.end(), [code](const OptionSpec& o) { return o.code == code; });
  return std::string("--") + option->name;
}

// Names the option in the error, so that --device-size, --erase-size and --cmdline-max can share
// one parser.
qv::result<std::int64_t> SizeOption(int code, std::string_view text) {
  const auto size = ParseDeviceSize(text);
  if (!size) return qv::fail(OptionName(code) + ": " + qv::quoted_for_message(text) + " is not a size in bytes");
  return *size;
}

// Splits at the first '=', so an image path may hold more of them: "boot=a=b.img" gives the name
// "boot" and the image "a=b.img". Both sides must be non-empty: "=x" and "boot=" are refused.
qv::result<FitsArgument> Fits(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
    return qv::fail("--fits: " + qv::quoted_for_message(text) + " is not NAME=IMAGE");
  return FitsArgument{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// What the parse gathers beyond the record: which options came, for the checks of the whole line.
struct Seen {
  std::optional<int> mode;  // CHECK, DUMP, APPLY or EDIT
  std::vector<std::string> files;  // a mode option's own value (--check=FILE), then the other arguments
  // --no-act, --force and --backup share `writes`, because Complete allows or refuses them
  // together.
  bool json = false, exported = false, blkdev = false, writes = false;
};

// Lets one mode through per command line. `value` is null unless the mode was given as
// --check=FILE or the like, or is --apply, whose value getopt_long requires.
qv::result<void> TakeMode(int code, const char* value, CommandLine& line, Seen& seen) {
  if (seen.mode == code) return qv::fail(OptionName(code) + " is given twice");
  if (seen.mode) return qv::fail(OptionName(*seen.mode) + " and " + OptionName(code) + " cannot be used together");
  seen.mode = code;
  line.action = code == CHECK ? CommandLineAction::Check
              : code == DUMP  ? CommandLineAction::Dump
              : code == APPLY ? CommandLineAction::Apply
                              : CommandLineAction::Edit;
  // The value of --apply is the script, not the parameter file: "--apply s.txt p.txt" gives the
  // script s.txt and leaves p.txt to arrive as a plain argument.
  if (code == APPLY) line.script = value;
  else if (value) seen.files.emplace_back(value);
  return {};
}

// "dts" is matched here because it is not an eMMC target; the other formats are looked up by name.
// The message lists the formats by hand and must follow a change to them.
qv::result<void> TakeExport(std::string_view value, CheckOptions& check) {
  if (value == "dts") {
    check.form = OutputForm::DeviceTree;
    return {};
  }
  // For dts check.emmc keeps its earlier value, so a reader of it must look at check.form first.
  const auto target = EmmcTargetNamed(value);
  if (!target)
    return qv::fail("--export: " + qv::quoted_for_message(value) + " is not a format (dts, sfdisk, uboot-gpt and blkdevparts are)");
  check.form = OutputForm::Emmc;
  check.emmc = *target;
  return {};
}

// Stores one option. For options that require a value, `value` must not be null, which getopt_long
// ensures through the Required rows. A repeated size, --blkdev or --backup replaces the earlier
// one, while each --fits is added to the list.
qv::result<void> TakeOption(int code, const char* value, CommandLine& line, Seen& seen) {
  CheckOptions& check = line.check;
  switch (code) {
    case CHECK:
    case DUMP:
    case APPLY:
    case EDIT:
      return TakeMode(code, value, line, seen);
    case JSON:
      // --json and --export both set check.form, so the later one would silently win; each case
      // tests for the other, which makes the refusal independent of their order.
      if (seen.exported) return qv::fail("--json and --export cannot be used together");
      seen.json = true;
      check.form = OutputForm::Json;
      return {};
    case EXPORT:
      if (seen.json) return qv::fail("--json and --export cannot be used together");
      if (seen.exported) return qv::fail("--export is given twice");
      seen.exported = true;
      return TakeExport(value, check);
    case BLKDEV:
      seen.blkdev = true;
      check.blkdev = value;
      return {};
    case DEVICE_SIZE:
      check.device_size = QV_TRY(SizeOption(code, value));
      return {};
    case ERASE_SIZE:
      check.erase_size = QV_TRY(SizeOption(code, value));
      return {};
    case CMDLINE_MAX:
      // Goes through the size parser too, so a length may be written with a suffix, as in 4K.
      check.cmdline_max = static_cast<std::size_t>(QV_TRY(SizeOption(code, value)));
      return {};
    case FITS:
      check.fits.push_back(QV_TRY(Fits(value)));
      return {};
    case NO_ACT:
      seen.writes = true;
      line.write.no_act = true;
      return {};
    case FORCE:
      seen.writes = true;
      line.write.force = true;
      return {};
    case BACKUP:
      seen.writes = true;
      line.write.backup = value;
      return {};
    case SHORT_HELP:
    case HELP:
      line.action = CommandLineAction::Help;
      return {};
    case VERSION:
      line.action = CommandLineAction::Version;
      return {};
  }
  // Reached only when a row is added to OPTIONS without a case above. The switch is on an int, so
  // the compiler does not point out the omission.
  return qv::fail("unknown option");
}

// `count` is the number of words after the operation's own word and must agree with `arguments`,
// which only the message shows.
struct OperationRow {
  const char* word;
  EditVerb verb;
  const char* arguments;  // for messages: what follows the word
  std::size_t count;
};

// The counts decide where the next operation starts, so a wrong one would misread the rest of the
// line. A new row also needs its case in Operations and its word in the message there and in
// HelpText.
constexpr std::array<OperationRow, 8> OPERATIONS = {{
    {"resize", EditVerb::Resize, "NAME SIZE", 2},
    {"rename", EditVerb::Rename, "NAME NEW", 2},
    {"delete", EditVerb::Delete, "NAME", 1},
    {"insert-before", EditVerb::InsertBefore, "NAME NEW SIZE", 3},
    {"insert-after", EditVerb::InsertAfter, "NAME NEW SIZE", 3},
    {"hide", EditVerb::Hide, "NAME", 1},
    {"show", EditVerb::Show, "NAME", 1},
    {"flags", EditVerb::Flags, "NAME ro,lk,slc|none", 2},
}};

// SIZE of an operation: "-" (the rest of the device) or bytes with K, M or G, a multiple of 512.
qv::result<std::int64_t> OperationSize(std::string_view word, std::string_view text) {
  // Tested before the parser, since "-" is not a number but stands for a partition that grows to
  // the end.
  if (text == "-") return GROW_SIZE;
  const auto size = ParseDeviceSize(text);
  // Sizes must be whole sectors: 8M is 8388608 bytes, or 16384 sectors, and passes, while 1000
  // leaves a remainder of 488 and is refused.
  if (!size || *size % SECTOR_SIZE != 0)
    return qv::fail(std::string(word) + ": " + qv::quoted_for_message(text) +
                    " is not a size in bytes (a multiple of 512, with K, M or G, or - for the rest)");
  return *size;
}

// Wraps the flag parser to give a message that names the operation and the accepted words.
qv::result<PartitionFlags> OperationFlags(std::string_view text) {
  const auto flags = ParseFlagList(text);
  if (!flags) return qv::fail("flags: " + qv::quoted_for_message(text) + " is not a list of ro, lk and slc, or none");
  return *flags;
}

// Reads the words from left to right, each operation taking a fixed number of them. "resize misc
// 8M insert-after system vendor 64M" starts operations at words 0 and 3 and ends at 7. Words are
// taken by position, so a partition called "delete" can still be named as an argument. The first
// error drops the whole list, so no part of an edit is returned.
qv::result<std::vector<EditOperation>> Operations(const std::vector<std::string>& words) {
  std::vector<EditOperation> operations;
  for (std::size_t i = 0; i < words.size();) {
    const auto known = std::find_if(OPERATIONS.begin(), OPERATIONS.end(),
                                   [&](const OperationRow& o) { return words[i] == o.word; });
    if (known == OPERATIONS.end())
      return qv::fail("--edit: " + qv::quoted_for_message(words[i]) +
                      " is not an operation (resize, rename, delete, insert-before, insert-after, hide, show, flags)");
    // The last argument sits at i + count and must be inside the list. "resize misc" has 2 words
    // and needs index 2, so it is refused; without this test argument() would read past the end.
    if (i + known->count >= words.size())
      return qv::fail("--edit: " + std::string(known->word) + " needs " + known->arguments);
    // Numbered from 1, since words[i] is the operation itself; valid up to known->count, which the
    // test above has covered.
    const auto argument = [&](std::size_t n) -> const std::string& { return words[i + n]; };
    EditOperation operation;
    operation.verb = known->verb;
    operation.word = known->word;
    operation.name = argument(1);
    switch (known->verb) {
      case EditVerb::Resize: operation.size = QV_TRY(OperationSize(known->word, argument(2))); break;
      case EditVerb::Rename: operation.new_name = argument(2); break;
      case EditVerb::InsertBefore:
      case EditVerb::InsertAfter:
        operation.new_name = argument(2);
        operation.size = QV_TRY(OperationSize(known->word, argument(3)));
        break;
      case EditVerb::Flags: operation.flags = QV_TRY(OperationFlags(argument(2))); break;
      case EditVerb::Delete:
      case EditVerb::Hide:
      case EditVerb::Show: break;
    }
    operations.push_back(std::move(operation));
    // Steps over the operation's word and its arguments.
    i += known->count + 1;
  }
  return operations;
}

// The checks of the whole line, once every option is read.
qv::result<void> Complete(CommandLine& line, Seen& seen) {
  // Must come first: the checks below dereference seen.mode.
  if (!seen.mode) return qv::fail("one of --check, --dump, --apply and --edit is needed");
  const std::string mode = OptionName(*seen.mode);
  // From here on, an export implies --check, which the later test on the number of files relies
  // on.
  if (*seen.mode != CHECK && (seen.json || seen.exported)) return qv::fail("--json and --export go with --check");
  if (seen.blkdev && !(seen.exported && line.check.emmc == EmmcTarget::Blkdevparts && line.check.form == OutputForm::Emmc))
    return qv::fail("--blkdev goes with --export blkdevparts");
  if (seen.writes && *seen.mode != APPLY && *seen.mode != EDIT)
    return qv::fail("--no-act, --force and --backup go with --apply and --edit");
  // Ensures that a parsed line for a mode has at least one file; RunDump's caller takes
  // files.front() without a test.
  if (seen.files.empty()) return qv::fail(mode + " needs a PARAMETER-FILE");
  // Only --edit takes more than files: the first plain argument is the parameter file and the rest
  // are operations, so this branch returns before the tests that count files.
  if (*seen.mode == EDIT) {
    line.check.files = {seen.files.front()};
    const std::vector<std::string> words(seen.files.begin() + 1, seen.files.end());
    if (words.empty()) return qv::fail("--edit needs an OPERATION after PARAMETER-FILE");
    line.operations = QV_TRY(Operations(words));
    return {};
  }
  // Leaves several files to --check alone; the message names the second file, the first one too
  // many.
  if (*seen.mode != CHECK && seen.files.size() > 1)
    return qv::fail("unexpected argument " + qv::quoted_for_message(seen.files[1]) + " (" + mode + " takes one PARAMETER-FILE)");
  if (seen.exported && seen.files.size() > 1)
    return qv::fail("--export takes one PARAMETER-FILE, not " + std::to_string(seen.files.size()));
  line.check.files = std::move(seen.files);
  return {};
}

}  // namespace

// A lone "-" is not an option, as it stands for standard input or the rest of the device. The size
// is tested first, so front() is not called on an empty argument.
bool IsCommandLineOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

qv::result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long wants a mutable argv with the program's name first.
  std::vector<std::string> storage = {"zonewright"};
  // `storage` must not change after this: argv points into its strings, and messages index it by
  // getopt_long's position.
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<::option> long_options;
  for (const auto& option : OPTIONS) {
    const int has_arg = option.value == Value::None ? no_argument
                      : option.value == Value::Required ? required_argument : optional_argument;
    // With a null flag pointer, getopt_long returns the row's code instead of storing it
    // somewhere.
    long_options.push_back({option.name, has_arg, nullptr, option.code});
  }
  // getopt_long finds the end of the table by a row of zeros.
  long_options.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  Seen seen;
  const int argc = static_cast<int>(storage.size());
  ::optind = 0;  // a new scan for every parse
  ::opterr = 0;
  // "-": every other argument comes in order, as code 1, so that files and operations keep their
  // order among the options; ":": a missing value is told apart; "h": the short form of --help.
  for (int code; (code = ::getopt_long(argc, argv.data(), "-:h", long_options.data(), nullptr)) != -1;) {
    // Covers the file after --check or --edit as well as the operations, including a lone "-"
    // given as a size.
    if (code == 1) {
      seen.files.emplace_back(::optarg);
      continue;
    }
    // Comes up when an option that requires a value is the last argument; getopt_long then leaves
    // the option's code in optopt.
    if (code == ':') return qv::fail(OptionName(::optopt) + " needs a value");
    if (code == '?') return qv::fail("unrecognized option " + qv::quoted_for_message(storage[static_cast<std::size_t>(::optind - 1)]));
    // A separate value that starts with "--" is the next option, never a value.
    const bool separate = ::optarg != nullptr && ::optarg == argv[static_cast<std::size_t>(::optind - 1)];
    // "--backup --force" is refused instead of making a file called "--force". Written as
    // --backup=--force the value is part of the same argument and is accepted, and a separate "-"
    // passes too, so "--apply -" works.
    if (separate && std::string_view(::optarg).starts_with("--")) return qv::fail(OptionName(code) + " needs a value");
    QV_TRY(TakeOption(code, ::optarg, line, seen));
    // Help and version end the scan at once, so what follows them is not looked at and no mode or
    // file is needed. An error earlier in the line still wins: "--json --export dts --help" fails.
    if (line.action == CommandLineAction::Help || line.action == CommandLineAction::Version) return line;
  }
  // What follows a "--" is files and operations, whatever it looks like.
  for (int i = ::optind; i < argc; ++i) seen.files.emplace_back(storage[static_cast<std::size_t>(i)]);
  QV_TRY(Complete(line, seen));
  return line;
}

// Ends with a newline because an error line or the rest of the help is printed right after it.
std::string UsageText() {
  return "usage: zonewright [PARAMETER-FILE]\n"
         "       zonewright --check PARAMETER-FILE... [--json] [CHECK-OPTION]...\n"
         "       zonewright --check PARAMETER-FILE --export dts|sfdisk|uboot-gpt|blkdevparts\n"
         "                  [--blkdev NAME] [CHECK-OPTION]...\n"
         "       zonewright --dump PARAMETER-FILE\n"
         "       zonewright --apply SCRIPT PARAMETER-FILE [WRITE-OPTION]... [CHECK-OPTION]...\n"
         "       zonewright --edit PARAMETER-FILE OPERATION... [WRITE-OPTION]... [CHECK-OPTION]...\n"
         "       zonewright --help | --version\n";
}

// Written by hand, so the options, operations and formats listed here have to be kept in step with
// OPTIONS, OPERATIONS and TakeExport.
std::string HelpText() {
  return UsageText() +
         "\n"
         "Without options, zonewright opens its window, with PARAMETER-FILE loaded when one is given.\n"
         "The options work on parameter files without a window, and need no display:\n"
         "\n"
         "  --check PARAMETER-FILE...\n"
         "                          list the partitions of each file's CMDLINE line as the kernel\n"
         "                          creates them (each device of the mtdparts= value), and every\n"
         "                          problem of the layout and of how the kernel reads the line; with\n"
         "                          several files, each in turn and a last line \"N files, M failed\"\n"
         "  --json                  print the partitions and the problems as one JSON object (one\n"
         "                          line per file when there are several)\n"
         "  --export FORMAT         print the partitions for a device tree (dts: a fixed-partitions\n"
         "                          node) or an eMMC board: sfdisk (a GPT script that sfdisk reads),\n"
         "                          uboot-gpt (the list of U-Boot's gpt write), blkdevparts (the\n"
         "                          kernel's blkdevparts= argument, in bytes)\n"
         "  --blkdev NAME           the block device of blkdevparts= (default: the list's mtd-id)\n"
         "  --dump PARAMETER-FILE   print the partition list as a layout script: a line\n"
         "                          \"zonewright-layout: 1\", the headers \"device:\" and\n"
         "                          \"unit: sectors\", then one line per row,\n"
         "                          mtdN: start=0x..., size=0x... or -, name=\"...\"[, flags=ro,lk,slc]\n"
         "                          (hidden: ... for a row that is not written)\n"
         "  --apply SCRIPT          make the list of PARAMETER-FILE the rows of the layout script\n"
         "                          SCRIPT (- for standard input)\n"
         "  --edit PARAMETER-FILE OPERATION...\n"
         "                          edit the list as the window does, the operations in order:\n"
         "                            resize NAME SIZE, rename NAME NEW, delete NAME,\n"
         "                            insert-before NAME NEW SIZE, insert-after NAME NEW SIZE,\n"
         "                            hide NAME, show NAME, flags NAME ro,lk,slc|none\n"
         "                          NAME is a partition's name or mtdN; SIZE is bytes with K, M or G\n"
         "                          (a multiple of 512), or - for the rest of the device\n"
         "\n"
         "Write options, of --apply and --edit:\n"
         "  --no-act                write nothing: print the old and the new CMDLINE line and the\n"
         "                          check of the new list (\"no change\" when the list stays)\n"
         "  --force                 write a list that the kernel would refuse\n"
         "  --backup COPY           write the file's old bytes to COPY first\n"
         "\n"
         "Check options:\n"
         "  --device-size SIZE      the device's size in bytes, or with K, M or G (KiB, MiB, GiB):\n"
         "                          gives the partition that grows to the end its size, and every\n"
         "                          partition must end within it\n"
         "  --erase-size SIZE       the flash's erase block: a partition without ro that starts or\n"
         "                          ends inside one is a problem (the kernel makes it read-only)\n"
         "  --cmdline-max BYTES     the longest command line the bootloader passes on: a longer\n"
         "                          CMDLINE line is a problem\n"
         "  --fits NAME=IMAGE       the file IMAGE must fit partition NAME (may be repeated)\n"
         "  --help                  show this help and exit\n"
         "  --version               show the program's version and exit\n"
         "\n"
         "Examples:\n"
         "  zonewright --check --json a.txt b.txt c.txt\n"
         "  zonewright --check parameter.txt --export sfdisk --device-size 8G | sfdisk disk.img\n"
         "  zonewright --dump parameter.txt > layout.txt\n"
         "  zonewright --apply layout.txt parameter.txt --no-act\n"
         "  zonewright --edit parameter.txt resize misc 8M insert-after system vendor 64M --backup old.txt\n"
         "\n"
         "Exit status: 0 when the layout (the new one, after --apply and --edit) has no problem, 1\n"
         "when it has problems or pieces of the list are not partitions, or the kernel would refuse\n"
         "a new list that is therefore not written, 2 when a PARAMETER-FILE, SCRIPT or IMAGE cannot\n"
         "be read, a file has no partition list, an operation names no partition, an export cannot\n"
         "hold the layout, the device's size is needed but not given, or the arguments are wrong.\n";
}

// QV_VERSION must be a string literal, since it is joined to its neighbours at compile time.
std::string VersionText() { return "zonewright v" QV_VERSION "\n"; }

}  // namespace zonewright
