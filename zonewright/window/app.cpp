// zonewright: the partition table editor's program. An optional argument names a parameter file
// to load at start, as if it had been chosen in the file picker.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/image.h>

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

wxIMPLEMENT_APP(ZonewrightApp);
