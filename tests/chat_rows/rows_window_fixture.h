// The window of the row tests: theme, the fixtures' senders known to the store, and a
// page that holds rows; clicks and keys at a widget's point.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/chat/ui/message_row.h"
#include "rows_fixture.h"
#include "support/window.h"

namespace rows {

class RowsWindow : public ::testing::Test {
 public:
  RowsWindow();
  ~RowsWindow() override;
  void setTheme(bool dark);
  // Shows a new page holding `content` at the top (full width) and lets it lay out.
  Gtk::Box& show(Gtk::Widget& content);
  // A press and release of `button` at (x, y) of `w`, routed as the pointer would be.
  Gtk::Widget* clickIn(Gtk::Widget& w, double x, double y, guint button = 1);
  // Press, hold `ms`, release.
  void holdIn(Gtk::Widget& w, double x, double y, int ms);

  test_window::Window window{1280, 900};
};

// A row of a fixture in `chat`.
chat::MessageRow* row(const std::string& name, const chat::ChatPtr& chat, const chat::BubbleActions& actions,
                      chat::RunPos pos = chat::RunPos::single, bool selecting = false, bool selected = false,
                      bool highlighted = false);

}  // namespace rows
