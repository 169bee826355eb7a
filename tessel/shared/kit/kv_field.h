// The filled text field: `raised`, radius 12, a hairline side, a 1.5 px accent side while
// focused; the hint in 14.5 `secondary`. It may hold a limit in user-perceived characters
// (GtkEntry's own max-length counts code points and splits an emoji or a flag) and show
// "n/max" at its end.
#pragma once

#include <gtkmm/entry.h>

#include <cstddef>
#include <string>

class KvField : public Gtk::Entry {
 public:
  explicit KvField(const std::string& hint = "", bool dense = false);

  // At most `maxChars` user-perceived characters (0: none); typing past it does nothing and
  // a paste keeps the whole clusters that fit. Text already longer is left as it is.
  void setLimit(size_t maxChars, bool counter = false);
  size_t limit() const { return limit_; }
  // "n/max", as the counter shows it.
  std::string counterText() const;

 protected:
  void on_insert_text(const Glib::ustring& text, int* position) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  size_t limit_ = 0;
  bool counter_ = false;
};
