// The mini-app tests' fixture: a signed-in user in a window with the app's roots, the URL
// plugin recorded, the web origin fixed, and the fake service's mini-app model.
#pragma once

#include <gtkmm.h>
#include <kvembed/channel.h>

#include <string>
#include <vector>

#include "area_mini_apps.h"
#include "area_miniapps_service.h"
#include "support/page_test.h"

namespace miniapp_test {

using json = nlohmann::json;
inline constexpr const char* kWeb = "https://corvane.com";

class MiniAppTest : public PageWindowTest {
 protected:
  explicit MiniAppTest(int width = 1280, int height = 720);
  ~MiniAppTest() override;

  area_miniapps_service::Model& model() { return fp.model<area_miniapps_service::Model>(); }
  // Adds a mini-app to the fake service; gives its record to change.
  json& addApp(const std::string& appid, const std::string& name, const std::string& icon = "",
               const std::string& kind = "app", const std::string& category = "tools");
  // The current snackbar's text, "" for none.
  std::string snackbar() const { return win.host.currentSnackbarText().value_or(""); }
  // Spins the loop until `f` or two seconds have gone.
  bool soon(const std::function<bool()>& f);

  kvembed::Messenger plugins;
  std::vector<std::string> opened;  // what the URL plugin was asked to open
};

}  // namespace miniapp_test
