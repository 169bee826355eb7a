// Main of every test program: pins the time zone, opens GTK when a display is there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#ifdef KV_TEST_HOOKS
#include "runtime/clipboard.h"
#endif

int main(int argc, char** argv) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  testing::InitGoogleTest(&argc, argv);
  if (getenv("DISPLAY") != nullptr) {
    gtk_init(&argc, &argv);
    Gtk::Main::init_gtkmm_internals();
#ifdef KV_TEST_HOOKS
    clipboard::_useSelectionForTests("KV_TEST_CLIPBOARD_" + std::to_string(getpid()));
#endif
  }
  return RUN_ALL_TESTS();
}
