#pragma once
// config.json: the version shown in the title and the language of the window's texts. It is read
// before the language is known, so what is wrong with it is said in English.
#include <wx/string.h>

#include "result.h"

struct AppConfig {
  wxString app_version;
  wxString language;
};

// A JSON object with a text APP_VERSION and a LANGUAGE of any kind. A failure names the file and
// what is wrong with it: it cannot be read, it is not JSON, or a member is missing or not text.
qv::result<AppConfig> ReadAppConfig(const wxString& path);
