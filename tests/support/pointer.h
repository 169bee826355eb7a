// Tests act as a user does: a press is a pointer click at the centre of what the widget
// shows, delivered through the window's own event routing, so a control covered by another
// widget, insensitive, unmapped or scrolled out of the window cannot be pressed; keys go to
// the window, which hands them to its focus widget.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <string>

namespace pointer {

// Why a left click at the centre of the widget's visible part (its allocation clipped by its
// ancestors and the window) would not reach it; "" when it would.
std::string whyNot(Gtk::Widget& w);
// That click, through the window's routing. When blocked: a test failure with the reason,
// no click, false.
bool press(Gtk::Widget& w, guint button = 1);
// The first mapped widget below `root` (itself included) carrying the CSS class
// `clsOrText`, else the first mapped label reading `clsOrText`, else the first such widget
// that is only shown (press then says why it cannot be pressed); null when none.
Gtk::Widget* find(Gtk::Widget& root, const std::string& clsOrText);
// find(), then press(); false (with a test failure) when not found or blocked.
bool press(Gtk::Widget& root, const std::string& clsOrText);
// Waits up to `wait` until the widget carrying the class (or the label reading the text) can
// be pressed (redraws come on an idle turn, sheets slide in; a scroller around it is scrolled
// to it, which may redraw it, so it is looked up again), then press(root, clsOrText).
bool pressWhenReady(Gtk::Widget& root, const std::string& clsOrText,
                    std::chrono::milliseconds wait = std::chrono::seconds(8));
// Scrolls every scroller around the widget so the widget shows, as a user scrolls to what
// they want to press (a page that cannot scroll keeps it out of reach); waits for the
// layout. True when it then shows.
bool reveal(Gtk::Widget& w);

// Key presses and releases for every character of `utf8`, sent to the widget's toplevel,
// which hands them to its focus widget: an unfocused field gets nothing.
void type(Gtk::Widget& inWindow, const std::string& utf8);
// One key pressed and released there (GDK_KEY_Return, GDK_KEY_BackSpace, ...).
void key(Gtk::Widget& inWindow, guint keyval, guint state = 0);
// The focus widget of the widget's toplevel; null when none.
Gtk::Widget* focus(Gtk::Widget& inWindow);

// Drawn insensitive: its state flags carry INSENSITIVE, which is what the theme draws.
bool looksInsensitive(Gtk::Widget& w);

}  // namespace pointer
