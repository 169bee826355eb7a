// The one multi-line text field: a framed text view of a few lines with its hint while
// empty, an optional limit in user-perceived characters (a paste keeps the whole clusters
// that fit) and an optional "n/max" counter at its lower end.
#pragma once

#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <sigc++/signal.h>

#include <cstddef>
#include <string>

struct KvTextAreaOpts {
  int lines = 3;
  int maxLines = 0;  // above `lines`: the field grows with its text up to this many, then scrolls
  size_t maxChars = 0;  // 0: no limit
  bool counter = false;
};

class KvTextArea : public Gtk::Frame {
 public:
  explicit KvTextArea(const std::string& hint, KvTextAreaOpts o = {});

  std::string text() const;
  void setText(const std::string& text);
  void setHint(const std::string& hint);
  Gtk::TextView& view() { return view_; }
  // Every change of the text.
  sigc::signal<void(const std::string&)> changed;

 private:
  void onInsert(Gtk::TextBuffer::iterator& pos, const Glib::ustring& text, int bytes);
  void onChanged();

  KvTextAreaOpts o_;
  bool inserting_ = false;
  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow scroller_;  // only for a field that grows
  Gtk::TextView view_;
  Gtk::Label hint_;
  Gtk::Label counter_;
};
