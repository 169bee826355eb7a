// The dense outlined search field of the place and city searches: a search icon in
// front, the hint, and (when asked for) a clear button at its end while it holds text.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

class PlaceSearchField : public Gtk::Overlay {
 public:
  PlaceSearchField(const std::string& hint, bool clearButton);

  Gtk::Entry& entry() { return entry_; }
  std::string text() const { return entry_.get_text(); }
  // Every change of the text, typed or set.
  void onChanged(std::function<void(const std::string&)> fn) { onChanged_ = std::move(fn); }
  // The clear button emptied the field (after onChanged has heard of it).
  void onCleared(std::function<void()> fn) { onCleared_ = std::move(fn); }
  // Sets the text without telling onChanged: no request starts from it.
  void setTextQuietly(const std::string& text);

 private:
  void textChanged();
  Gtk::Entry entry_;
  Gtk::Widget* clear_ = nullptr;
  sigc::connection changedConn_;
  std::function<void(const std::string&)> onChanged_;
  std::function<void()> onCleared_;
};
