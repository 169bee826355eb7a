// The service pages' fixture: the demo user signed in against the fake platform with the
// orders and service seeds, a window with its roots, and a stand-in file picker.
#pragma once

#include <kvembed/channel.h>

#include <string>

#include "area_orders.h"
#include "support/file_selector.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/temp_dir.h"
#include "support/widget_texts.h"
#include "support/window.h"

class ServiceTest : public PlatformTest {
 protected:
  ServiceTest();
  ~ServiceTest() override;

  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  // A fresh order of the demo user at the first shop.
  std::string addOrder(const std::string& status);
  // The seeded order of the demo user in `status`.
  std::string seeded(const std::string& status);
  // Serves `reply` for the order chat's GET instead of the platform's own.
  void serveChat(const nlohmann::json& reply);
  size_t chatLoads(const std::string& no) const { return fp.requestsTo("GET", "/orders/" + no + "/messages").size(); }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  bool waitFor(const std::string& text) { return test_loop::runUntil([&] { return shows(text); }); }
  void shot(const std::string& name);

  int64_t demo = 0;
  kvembed::Messenger plugins;
  TempDir tmp;
  file_selector::StandIn picker{plugins, tmp.path()};
  test_window::Animations off{false};
  test_window::Window w{480, 900};
  test_pages::Context c{api, w};
};
