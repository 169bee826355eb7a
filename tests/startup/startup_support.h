// The start-up tests: the platform fixture with the app-wide state of a fresh process
// (sign-in counter, elder mode, remote copy, analytics, push), the home's entries of the table
// empty unless a test fills it, refusing consent counted instead of quitting, and a window
// over the app's roots in the brand theme.
#pragma once

#include <gtkmm.h>
#include <kvembed/channel.h>

#include <memory>
#include <string>
#include <vector>

#include "app/destinations.h"
#include "support/signed_in.h"
#include "support/window.h"

class StartupTest : public PlatformTest {
 protected:
  StartupTest();
  ~StartupTest() override;

  // The home's calls into the areas: the app's table's, at their defaults (doing nothing)
  // unless a test fills them.
  Destinations::Home& hooks() { return app.dest().home; }
  int64_t ticks() const;

  int quits = 0;
  kvembed::Messenger plugins;
  std::vector<std::string> opened;  // URLs the URL plugin was asked to open
};

class StartupWindowTest : public StartupTest {
 protected:
  StartupWindowTest();
  ~StartupWindowTest() override;

  // A window of this size around the roots of `context` (the fixture's app by default).
  void openWindow(int width = 1280, int height = 720, AppContext* context = nullptr);
  // Lets layout and drawing run, then writes <build>/screens/<name>.png.
  void shot(const std::string& name);
  overlay::Host& host() { return win->host; }
  navigator::Navigator& nav() { return win->nav; }

  std::unique_ptr<test_window::Window> win;

 private:
  std::unique_ptr<test_window::Animations> animations_;
};

namespace startup_ui {
// Every widget of type T below `root` (itself included) that is on screen, in tree order.
template <class T>
std::vector<T*> onScreen(Gtk::Widget& root);
// The texts of the labels on screen below `root`.
std::vector<std::string> texts(Gtk::Widget& root);
// A label on screen shows exactly `text`.
bool shows(Gtk::Widget& root, const std::string& text);
// The tap target on screen whose label, or a label inside it, reads `text`; fails the test
// (and returns null) when there is none.
Gtk::Button* tap(Gtk::Widget& root, const std::string& text);
// Clicks it as the user does.
void press(Gtk::Widget& root, const std::string& text);
}  // namespace startup_ui

// ---------------------------------------------------------------- templates

namespace startup_ui {
void walk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& visit);

template <class T>
std::vector<T*> onScreen(Gtk::Widget& root) {
  std::vector<T*> found;
  walk(root, [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) found.push_back(t);
  });
  return found;
}
}  // namespace startup_ui
