// Layout policy: width classes, the one way to open a sheet (a bottom sheet when
// compact, a dialog at most 720 wide and 85 % high otherwise), a width limiter,
// and the two scaffolds. Each scaffold keeps one body widget for its life and
// moves it between layouts, so the body's state survives a resize across 600/1024.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/overlay.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_style.h"

namespace responsive {

KvWidth kvWidthOf(double windowWidth);
// From the width of the widget's window.
KvWidth kvWidthOf(const Gtk::Widget& context);
bool isSheetBottom(const Gtk::Widget& context);

overlay::SheetOptions bottomSheetOptions();
overlay::DialogOptions sheetDialogOptions();

// Opens `builder()`'s content as a bottom sheet when compact, else as a dialog; the
// task gives the value the content closed `result` with, or nullopt when dismissed.
// With `height` the sheet opens at `height.start` of the window's height in both forms:
// the bottom sheet has that height and drag range, not its content's; the dialog is at
// least that tall (taller for content that asks more, up to its 85 %). Without it, both
// take their content's height: content that scrolls should state one.
template <class T>
Task<std::optional<T>> kvShowSheet(Gtk::Widget& context, Returns<T> result, std::function<Gtk::Widget*()> builder,
                                   std::optional<overlay::SheetHeight> height = std::nullopt) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) {
    g_warning("kvShowSheet: no overlay host");
    co_return std::nullopt;
  }
  Gtk::Widget* content = builder();
  // Options named before the await (GCC 12 and temporaries inside co_await).
  if (isSheetBottom(context)) {
    overlay::SheetOptions sheet = bottomSheetOptions();
    sheet.height = height;
    co_return co_await host->showSheet(content, result, sheet);
  }
  overlay::DialogOptions dialog = sheetDialogOptions();
  if (height) dialog.minHeightFraction = height->start;
  co_return co_await host->showDialog(content, result, dialog);
}
// The same for content that closes without a value (overlay::Host::close).
Task<void> kvShowSheet(Gtk::Widget& context, std::function<Gtk::Widget*()> builder,
                       std::optional<overlay::SheetHeight> height = std::nullopt);

}  // namespace responsive

// Centres its child and limits it to `maxWidth`; never stretches it vertically by itself.
class KvContentWidth : public KvPlacingBox {
 public:
  KvContentWidth(Gtk::Widget& child, int maxWidth);
  void setMaxWidth(int w);

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  // Measured at the width the child gets, not the width offered.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;

 private:
  int maxWidth_;
};

struct KvNavItem {
  std::string icon{}, selectedIcon{}, label{};
  int64_t badge = 0;
  std::optional<KvColor> badgeColor{};
};

// A simple app bar: a title at the left and optional actions at the right.
class KvAppBar : public Gtk::Box {
 public:
  explicit KvAppBar(const std::string& title, std::vector<Gtk::Widget*> actions = {});
};

// Base of both scaffolds: holds its parts for its whole life and relayouts when the
// window's width class changes.
class KvScaffoldBase : public Gtk::Overlay {
 public:
  ~KvScaffoldBase() override;
  KvWidth widthClass() const { return cls_; }
  Gtk::Widget& body() { return *body_; }
  // Lays out for a class now (tests; normally follows the allocation).
  void layoutFor(KvWidth cls);
  // The content's maximum width on wide windows, changed in place.
  virtual void setMaxWidth(int w);
  int maxWidth() const { return maxWidth_; }

 protected:
  KvScaffoldBase(Gtk::Widget& body, Gtk::Widget* appBar, int maxWidth);
  virtual Gtk::Widget* build(KvWidth cls) = 0;
  void on_size_allocate(Gtk::Allocation& a) override;
  void on_hierarchy_changed(Gtk::Widget* previous) override;
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  // Keeps `w` alive across layouts (the scaffold's own reference).
  void keep(Gtk::Widget* w);
  void forget(Gtk::Widget* w);
  // Detaches a kept part from the previous layout.
  void release(Gtk::Widget* w);
  // `w` centred and limited to the content width, which setMaxWidth changes later.
  Gtk::Widget* limited(Gtk::Widget& w);
  Gtk::Widget* wideAppBar();
  Gtk::Widget* body_;
  Gtk::Widget* appBar_;

 private:
  int maxWidth_;
  std::vector<Gtk::Widget*> kept_;
  std::vector<KvContentWidth*> limits_;  // of the current layout
  Gtk::Widget* current_ = nullptr;
  KvWidth cls_ = KvWidth::expanded;
  void follow();
  bool built_ = false;
  sigc::connection relayout_, windowResized_;
};

class KvNavScaffold : public KvScaffoldBase {
 public:
  KvNavScaffold(std::vector<KvNavItem> items, int selected, std::function<void(int)> onSelected, Gtk::Widget& body,
                Gtk::Widget* appBar = nullptr, Gtk::Widget* aboveNav = nullptr, int maxWidth = 1080);
  // Restyles the destinations; the layout and the body stay as they are.
  void setSelected(int i);
  int selected() const { return selected_; }
  void setAboveNav(Gtk::Widget* w);
  // New items (labels, badges): the destinations are made again, nothing else.
  void setItems(std::vector<KvNavItem> items);

 protected:
  Gtk::Widget* build(KvWidth cls) override;

 private:
  struct Destination {
    KvIcon* icon;
    KvLabel* label;
  };
  Gtk::Widget* destination(size_t i, bool rail, bool extended);
  void fillDestinations();
  void styleDestination(size_t i);
  std::vector<KvNavItem> items_;
  int selected_;
  std::function<void(int)> onSelected_;
  Gtk::Widget* aboveNav_;
  // Of the current layout.
  Gtk::Box* destHost_ = nullptr;
  Gtk::Box* aboveSlot_ = nullptr;
  bool rail_ = false, extended_ = false;
  std::vector<Destination> dests_;
  Glib::RefPtr<Gtk::SizeGroup> iconSlots_;
};

struct KvPageOpts {
  Gtk::Widget* appBar = nullptr;
  std::optional<KvColor> background{};  // the palette's page colour when absent
  Gtk::Widget* fab = nullptr;
  Gtk::Widget* bottomBar = nullptr;
  bool extendBody = false;  // the body runs on under the bottom bar, which lies over it
  int maxWidth = 720;
  // The body scrolls, across the page's whole width, when it is taller than the room the
  // window leaves it; a page of rows, cards or a form says so instead of a scroller of its
  // own. Its scroll position survives a resize across a width class.
  bool scrolls = false;
};

class KvPageScaffold : public KvScaffoldBase {
 public:
  KvPageScaffold(Gtk::Widget& body, KvPageOpts o = {});
  // The body's scroller when the page scrolls (KvPageOpts::scrolls), else null.
  Gtk::ScrolledWindow* bodyScroller() const { return scroller_; }

 protected:
  Gtk::Widget* build(KvWidth cls) override;

 public:
  void setMaxWidth(int w) override;

 private:
  KvPageOpts o_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  KvContentWidth* scrolledWidth_ = nullptr;  // inside the scroller, around the body
};
