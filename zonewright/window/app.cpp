// zonewright's window program: the partition table editor. An optional argument names a parameter
// file to load at start, as if it had been chosen in the file picker. Arguments with an option
// among them (--check, --help, a mistyped one, ...) run the command line instead, before the
// window toolkit starts, so that it works without a display. On Windows this is zonewright.exe; on
// Linux the zonewright program (main.cpp beside this folder) runs the command line without loading
// the toolkit and hands everything else to this one.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include "command_line_exit.h"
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

#ifdef __WXMSW__
// A windowed program starts at WinMain on Windows; the C runtime has split its command line.
extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, wxCmdLineArgType, int show) {
  if (const auto code = zonewright::CommandLineExitCode(__argc, __argv)) return *code;
  wxDISABLE_DEBUG_SUPPORT();
  return wxEntry(instance, previous, nullptr, show);
}
#else
int main(int argc, char** argv) {
  if (const auto code = zonewright::CommandLineExitCode(argc, argv)) return *code;
  wxDISABLE_DEBUG_SUPPORT();
  return wxEntry(argc, argv);
}
#endif
