// The start-up services' tests: the platform fixture with every app-wide service back at
// its fresh state, the URL plugin faked (what it opened is kept), and a window over the
// app's roots in the brand theme for the dialogs and the grid.
#pragma once

#include <gtkmm.h>
#include <kvembed/channel.h>

#include <memory>
#include <string>
#include <vector>

#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

class StartTest : public PlatformTest {
 protected:
  StartTest();
  ~StartTest() override;

  kvembed::Messenger plugins;
  std::vector<std::string> opened;  // URLs the URL plugin was asked to open
};

class StartWindowTest : public StartTest {
 protected:
  StartWindowTest();
  ~StartWindowTest() override;

  // A window of this size with a plain first page (`screen`), the calling screen.
  void openWindow(int width = 900, int height = 640);
  // The modal layer's widgets, once a dialog is up.
  Gtk::Widget& layer() { return win->host; }
  // Draws the window into <build>/screens/<name>.png.
  void screenshot(const std::string& name);

  std::unique_ptr<test_window::Window> win;
  Gtk::Widget* screen = nullptr;

 private:
  std::unique_ptr<test_window::Animations> animations_;
};

namespace start_ui {
// The first button below `root` whose label is `text` (null when none).
Gtk::Button* button(Gtk::Widget& root, const std::string& text);
using widget_texts::shows;
using widget_texts::texts;
}  // namespace start_ui
