// zonewright: the partition table editor's program. An optional argument names a parameter file
// to load at start, as if it had been chosen in the file picker. Arguments with an option among
// them (--check, --help, a mistyped one, ...) run the command line instead, before the window
// toolkit starts, so that it works without a display.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "check_command.h"
#include "command_line_options.h"
#include "param_frame_ex.h"

class ZonewrightApp : public wxApp {
 public:
  bool OnInit() override {
    if (!wxApp::OnInit()) {
      return false;
    }
    wxInitAllImageHandlers();
    auto* frame = new ParamFrameEx(nullptr);
    if (!frame->Start()) {
      frame->Destroy();
      return false;  // the configuration error has been shown; the program ends
    }
    frame->Show();
    if (!_parameter_file.empty()) {
      frame->OpenParameterFile(_parameter_file);
    }
    return true;
  }

  void OnInitCmdLine(wxCmdLineParser& parser) override {
    wxApp::OnInitCmdLine(parser);
    parser.AddParam("parameter file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
  }

  bool OnCmdLineParsed(wxCmdLineParser& parser) override {
    if (parser.GetParamCount() > 0) {
      _parameter_file = parser.GetParam(0);
    }
    return wxApp::OnCmdLineParsed(parser);
  }

 private:
  wxString _parameter_file;
};

// The application object is created by wxEntry, which the program's own entry below calls only
// when the window is to start.
wxIMPLEMENT_APP_NO_MAIN(ZonewrightApp);

namespace {

// The exit code of the command line, when the arguments ask for it; nullopt when the window starts.
std::optional<int> CommandLineExitCode(int argc, char** argv) {
  if (std::none_of(argv + 1, argv + argc, [](const char* a) { return zonewright::IsCommandLineOption(a); }))
    return std::nullopt;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto status = zonewright::RunCommandLine(arguments, std::cout, std::cerr);
  std::cout.flush();
  switch (status) {
    case zonewright::CommandStatus::Clean: return 0;
    case zonewright::CommandStatus::Problems: return 1;
    case zonewright::CommandStatus::Unusable: return 2;
  }
  return 2;
}

}  // namespace

#ifdef __WXMSW__
// A windowed program starts at WinMain on Windows; the C runtime has split its command line.
extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, wxCmdLineArgType, int show) {
  if (const auto code = CommandLineExitCode(__argc, __argv)) return *code;
  wxDISABLE_DEBUG_SUPPORT();
  return wxEntry(instance, previous, nullptr, show);
}
#else
int main(int argc, char** argv) {
  if (const auto code = CommandLineExitCode(argc, argv)) return *code;
  wxDISABLE_DEBUG_SUPPORT();
  return wxEntry(argc, argv);
}
#endif
