// A message text drawn as one Pango layout: its styled spans as attributes (never
// markup built from the text), a trailing part (the bubble's meta line) placed where one
// U+FFFC after the text reserves its box, taps on links, mentions, hashtags, commands
// and spoilers, and the hand cursor over what is tappable. Wraps by word and character;
// what does not fit is clipped, or with `maxLines` cut after that many lines with an ellipsis.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/kit/brand.h"
#include "shared/kit/text_spans.h"

namespace chat {

struct MessageTextStyle {
  double size = 14;
  double height = 1.35;
  KvRole color = KvRole::ink;
  KvRole link = KvRole::blue;
  int maxLines = 0;  // 0: no limit
};

class MessageText : public Gtk::EventBox {
 public:
  // The spans of the text, with its spoilers shown or not.
  using SpanSource = std::function<std::vector<rich_text::Span>(bool revealed)>;
  // A tap on a span (never a spoiler's): true when it was taken.
  using TapHandler = std::function<bool(const rich_text::Tap&)>;

  // `trailing` (owned, may be null) is placed 8 px after the last character.
  MessageText(std::string text, SpanSource spans, MessageTextStyle style, TapHandler tapHandler,
              Gtk::Widget* trailing = nullptr);
  ~MessageText() override;

  bool revealed() const { return revealed_; }
  const std::vector<rich_text::Span>& spans() const { return spans_; }
  // The span under (x, y) of this widget, if any (tests and the cursor).
  const rich_text::Span* spanAt(double x, double y);
  // Where the trailing part was placed (relative to this widget).
  Gdk::Rectangle trailingBox() const { return trailingBox_; }
  // The centre of the span's first glyph, for clicking at it.
  std::pair<double, double> spanPoint(size_t spanIndex);
  PangoLayout* layout() const { return layout_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;
  void get_preferred_height_vfunc(int& min, int& nat) const override;
  void get_preferred_width_for_height_vfunc(int, int& min, int& nat) const override {
    get_preferred_width_vfunc(min, nat);
  }
  void on_size_allocate(Gtk::Allocation& a) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void rebuild();
  void applyAttributes(const KvColors& p, bool dark);
  void layoutAt(int width) const;
  bool onTap(double x, double y);
  void trailingSize(int& w, int& h) const;

  std::string text_;
  SpanSource spanSource_;
  MessageTextStyle style_;
  TapHandler tapHandler_;
  Gtk::Widget* trailing_ = nullptr;
  bool revealed_ = false;
  std::vector<rich_text::Span> spans_;
  std::string shown_;  // the text and, with a trailing part, U+FFFC
  PangoLayout* layout_ = nullptr;
  mutable int layoutWidth_ = -2;
  // Sizes kept until the text or its attributes change: GTK asks for them many times a
  // pass, and every new width on the layout shapes the whole text again. A width the
  // text fits in unwrapped shares the layout of no width at all.
  mutable int naturalW_ = -1, naturalH_ = 0;
  mutable std::vector<std::pair<int, int>> heights_;  // (width, height), the last few asked
  const KvColors* painted_ = nullptr;
  bool paintedDark_ = false;
  Gdk::Rectangle trailingBox_;
  std::optional<std::pair<double, double>> pressedAt_;
  sigc::connection scaleConn_;
};

}  // namespace chat
