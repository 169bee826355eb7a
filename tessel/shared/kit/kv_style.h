// The GTK side of the brand: installing the theme (generated CSS that follows
// light/dark and the text scale), the palette in effect for a widget (the ledger
// card scopes the dark one), styled labels and icons, and a few kit primitives.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/kit/brand.h"

namespace kv_style {

// Registers the fonts, starts following the desktop's brightness and applies the
// stylesheet; regenerates it on every brightness or text-scale change. Idempotent.
void installTheme();
// The stylesheet for a brightness and text scale (what installTheme applies).
std::string stylesheet(bool dark, double textScale);
bool isDark();
// The palette in effect where `w` sits (the ledger palette inside a KvLedgerCard).
const KvColors& paletteOf(const Gtk::Widget& w);
// Marks `w` as the root of a ledger scope (CSS class and palette lookup).
void markLedger(Gtk::Widget& w);
// Marks `w` as the root of a dark scope: the dark palette whatever the desktop's (a
// call screen).
void markDark(Gtk::Widget& w);
// Fires after every brightness change, once the new stylesheet is in place.
sigc::signal<void()>& themeChanged();

// Adds or removes one CSS class.
void setClass(Gtk::Widget& w, const std::string& cls, bool on);
// The widget's own provider for colours outside the palette (given badge colours);
// an empty text takes back what an earlier call set.
void setLocalCss(Gtk::Widget& w, const std::string& css);

}  // namespace kv_style

// A label in a brand text style: family and features through CSS classes, the
// palette colour through a role class, size (times the text scale), weight and
// line height through Pango attributes. Re-measures when the text scale changes.
class KvLabel : public Gtk::Label {
 public:
  KvLabel(const std::string& text, TextStyle style);
  ~KvLabel() override;
  void setStyle(TextStyle style);
  const TextStyle& style() const { return style_; }
  void setText(const std::string& text) { set_text(text); }
  // One line cut with an ellipsis at the end.
  KvLabel& oneLine();
  KvLabel& lines(int n);
  KvLabel& align(float x);

 protected:
  // A label cut to one line is measured from one layout of its text: the toolkit's own
  // measure cuts a copy down to the ellipsis on every new text, which costs a list row
  // most of its layout.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_style_updated() override;

 private:
  void restyle();
  // One line, cut at its end, no width in characters asked: what the measure above serves.
  bool cutLine() const;
  // The text's own width and height in one line, in pixels, and the font it starts in.
  void lineSize(int& width, int& height) const;
  // What the toolkit adds around the line, taken from its own measure once for the style.
  void calibrate() const;
  // Drops what was measured: the style, the attributes or the markup changed.
  void forget() const;
  TextStyle style_;
  std::string roleClass_, familyClass_;
  mutable bool calibrated_ = false;
  mutable PangoAttrList* calibratedAttrs_ = nullptr;  // the layout's when calibrated
  mutable int extraW_ = 0, extraH_ = 0;
  // The last text measured: its line and the font it starts in (held).
  mutable std::string sizedText_;
  mutable int lineW_ = 0, lineH_ = 0;
  mutable PangoFont* lineFont_ = nullptr;
  // The least width (the ellipsis alone) by the font a text starts in, the fonts held.
  mutable std::vector<std::pair<PangoFont*, int>> leastByFont_;
};

// A Material icon drawn by its ligature name; icons do not follow the text scale.
class KvIcon : public Gtk::Label {
 public:
  KvIcon(const std::string& name, double size, KvInk color = KvRole::secondary, bool outlined = false);
  void setIcon(const std::string& name) { set_text(name); }
  void setColor(KvInk color);
  double size() const { return size_; }

 private:
  double size_;
  std::string roleClass_;
};

// A tappable area: a flat button with the press tint, around any child. Controls inside
// it (a switch, a button, a field) take their own clicks; the rest of the area is the tap.
class KvTap : public Gtk::Button {
 public:
  explicit KvTap(std::function<void()> onTap = nullptr);
  void setOnTap(std::function<void()> onTap);
  bool tappable() const { return bool(onTap_); }

 protected:
  // GTK 3 shows a button's input window above its children's: the windows of the controls
  // inside go back above it, so the pointer reaches them.
  void on_map() override;

 private:
  std::function<void()> onTap_;
};

// A box that places its children itself (its own on_size_allocate) and has no look of
// its own: it draws only its children, since its CSS box is never given a size.
class KvPlacingBox : public Gtk::Box {
 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

// A plain drawing widget: `paint` gets the Cairo context, the size and the palette in effect.
class KvCanvas : public Gtk::DrawingArea {
 public:
  using Paint = std::function<void(const Cairo::RefPtr<Cairo::Context>&, int w, int h, const KvColors&)>;
  KvCanvas(int w, int h, Paint paint);
  void setPaint(Paint paint);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Paint paint_;
};

// Deletes every child of a container.
void kvClear(Gtk::Container& c);
// Vertical or horizontal space of a fixed size.
Gtk::Widget* kvGap(int px, bool vertical = true);
// A 1 px hairline divider.
Gtk::Widget* kvDivider(bool horizontal = true);
// Moves a one-of-N selection to `i`, restyling only the entry it leaves and the one it takes.
void kvReselect(int& selected, int i, size_t count, const std::function<void(size_t)>& restyle);
// A stock button styled by the brand: "filled", "outlined" or "text".
Gtk::Button* kvButton(const std::string& label, const std::string& kind, std::function<void()> onTap);
