#include "command_line_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>

#include "device_size.h"
#include "message_text.h"
#include "qv_version.h"

namespace zonewright {
namespace {

enum OptionCode : int {
  SHORT_HELP = 'h',
  CHECK = 256,
  JSON,
  EXPORT,
  DEVICE_SIZE,
  ERASE_SIZE,
  CMDLINE_MAX,
  FITS,
  HELP,
  VERSION
};

struct OptionSpec {
  const char* name;
  bool takes_value;
  int code;
};

constexpr std::array<OptionSpec, 9> OPTIONS = {{
    {"check", true, CHECK},
    {"json", false, JSON},
    {"export", true, EXPORT},
    {"device-size", true, DEVICE_SIZE},
    {"erase-size", true, ERASE_SIZE},
    {"cmdline-max", true, CMDLINE_MAX},
    {"fits", true, FITS},
    {"help", false, HELP},
    {"version", false, VERSION},
}};

std::string Quoted(std::string_view text) { return "\"" + qv::escape_for_message(text) + "\""; }

std::string OptionName(int code) {
  const auto option = std::find_if(OPTIONS.begin(), OPTIONS.end(), [code](const OptionSpec& o) { return o.code == code; });
  return std::string("--") + option->name;
}

qv::result<std::int64_t> SizeOption(int code, std::string_view text) {
  const auto size = ParseDeviceSize(text);
  if (!size) return qv::fail(OptionName(code) + ": " + Quoted(text) + " is not a size in bytes");
  return *size;
}

qv::result<FitsArgument> Fits(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
    return qv::fail("--fits: " + Quoted(text) + " is not NAME=IMAGE");
  return FitsArgument{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

qv::result<void> TakeOption(int code, const char* value, CommandLine& line, bool& has_file) {
  CheckOptions& check = line.check;
  switch (code) {
    case CHECK:
      if (has_file) return qv::fail("--check is given twice");
      check.file = value;
      has_file = true;
      return {};
    case JSON:
      if (check.form == OutputForm::DeviceTree) return qv::fail("--json and --export cannot be used together");
      check.form = OutputForm::Json;
      return {};
    case EXPORT:
      if (std::string_view(value) != "dts") return qv::fail("--export: " + Quoted(value) + " is not a format (dts is)");
      if (check.form == OutputForm::Json) return qv::fail("--json and --export cannot be used together");
      check.form = OutputForm::DeviceTree;
      return {};
    case DEVICE_SIZE:
      check.device_size = QV_TRY(SizeOption(code, value));
      return {};
    case ERASE_SIZE:
      check.erase_size = QV_TRY(SizeOption(code, value));
      return {};
    case CMDLINE_MAX:
      check.cmdline_max = static_cast<std::size_t>(QV_TRY(SizeOption(code, value)));
      return {};
    case FITS:
      check.fits.push_back(QV_TRY(Fits(value)));
      return {};
    case SHORT_HELP:
    case HELP:
      line.action = CommandLineAction::Help;
      return {};
    case VERSION:
      line.action = CommandLineAction::Version;
      return {};
  }
  return qv::fail("unknown option");
}

}  // namespace

bool IsCommandLineOption(std::string_view argument) {
  if (argument == "-h") return true;
  return std::any_of(OPTIONS.begin(), OPTIONS.end(), [argument](const OptionSpec& option) {
    const std::string name = std::string("--") + option.name;
    return argument == name || (option.takes_value && argument.starts_with(name + "="));
  });
}

qv::result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long wants a mutable argv with the program's name first.
  std::vector<std::string> storage = {"zonewright"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<::option> long_options;
  for (const auto& option : OPTIONS) {
    long_options.push_back({option.name, option.takes_value ? required_argument : no_argument, nullptr, option.code});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  bool has_file = false;
  const int argc = static_cast<int>(storage.size());
  ::optind = 0;  // a new scan for every parse
  ::opterr = 0;
  // "+": options only, the first other argument ends them; ":": a missing value is told apart;
  // "h": the short form of --help that users try first.
  for (int code; (code = ::getopt_long(argc, argv.data(), "+:h", long_options.data(), nullptr)) != -1;) {
    if (code == ':') return qv::fail(OptionName(::optopt) + " needs a value");
    if (code == '?') return qv::fail("unrecognized option " + Quoted(storage[static_cast<std::size_t>(::optind - 1)]));
    // A separate value that starts with "--" is the next option, never a value.
    const bool separate = ::optarg != nullptr && ::optarg == argv[static_cast<std::size_t>(::optind - 1)];
    if (separate && std::string_view(::optarg).starts_with("--")) return qv::fail(OptionName(code) + " needs a value");
    QV_TRY(TakeOption(code, ::optarg, line, has_file));
    if (line.action != CommandLineAction::Check) return line;
  }
  if (::optind < argc) return qv::fail("unexpected argument " + Quoted(storage[static_cast<std::size_t>(::optind)]));
  if (line.action == CommandLineAction::Check && !has_file) return qv::fail("--check PARAMETER-FILE is needed");
  return line;
}

std::string UsageText() {
  return "usage: zonewright [PARAMETER-FILE]\n"
         "       zonewright --check PARAMETER-FILE [--json | --export dts] [--device-size SIZE]\n"
         "                  [--erase-size SIZE] [--cmdline-max BYTES] [--fits NAME=IMAGE]...\n"
         "       zonewright --help | --version\n";
}

std::string HelpText() {
  return UsageText() +
         "\n"
         "Without options, zonewright opens its window, with PARAMETER-FILE loaded when one is given.\n"
         "The options check a parameter file without a window, and need no display:\n"
         "\n"
         "  --check PARAMETER-FILE  list the partitions of the file's CMDLINE line as the kernel\n"
         "                          creates them (each device of the mtdparts= value), and every\n"
         "                          problem of the layout and of how the kernel reads the line\n"
         "  --json                  print the partitions and the problems as one JSON object\n"
         "  --export dts            print the partitions as a device-tree fixed-partitions node\n"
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
         "Exit status: 0 when the layout has no problem, 1 when it has problems or pieces of the\n"
         "list are not partitions, 2 when PARAMETER-FILE cannot be read or has no partition list,\n"
         "an IMAGE cannot be read, the device's size is needed but not given, or the arguments\n"
         "are wrong.\n";
}

std::string VersionText() { return "zonewright v" QV_VERSION "\n"; }

}  // namespace zonewright
