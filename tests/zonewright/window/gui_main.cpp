// One real application object for the whole test process, started in an environment so that
// listing the tests needs no display. Asserts of the toolkit become test failures instead of
// modal alerts.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "temp_dir.h"

namespace {

void FailOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "toolkit assert in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxSetAssertHandler(FailOnToolkitAssert);
    wxApp::SetInstance(new wxApp());  // a GUI application; without it the toolkit starts a console one
    static char name[] = "zonewright_gui_tests";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit cannot start: no X display (run under xvfb-run)";
    started_ = true;
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxInitAllImageHandlers();
  }

  void TearDown() override {
    if (!started_) {
      return;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
  }

 private:
  bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The window reads a config.json in the user's configuration directory before the program's:
  // point that at a directory with none, so a developer's own file cannot change the tests.
  const qv::test::temp_dir empty_config_home;
  wxSetEnv("XDG_CONFIG_HOME", wxString(empty_config_home.path().native()));
  ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);
  return RUN_ALL_TESTS();
}
