// The Kv component kit: cards, chips, the brand dialog, empty and error states,
// pictures with a lettered placeholder, covers, the step timeline, the quantity
// stepper, the sheet body, the ledger card, fee rows, the retry banner, the
// brand switch, entry groups and the pledge card. Each is built from its
// parameters; the parent owns any value and rebuilds or updates on change.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "runtime/task.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/net_image.h"
#include "shared/kit/wrap_box.h"

class KvCard : public Gtk::Box {
 public:
  explicit KvCard(Gtk::Widget& child, std::function<void()> onTap = nullptr, int padding = 14);
};

struct KvChipOpts {
  bool selected = false;
  std::function<void()> onTap{};
  std::optional<KvColor> outlineColor{};
  bool dense = false;
  std::optional<KvInk> textColor{};
};

class KvChip : public KvTap {
 public:
  KvChip(const std::string& label, KvChipOpts o = {});
  void setSelected(bool selected);
  const KvLabel& label() const { return *label_; }

 private:
  void restyle();
  KvChipOpts o_;
  KvLabel* label_;
};

class KvDialog : public Gtk::Box {
 public:
  KvDialog(Gtk::Widget* title, Gtk::Widget& content, std::vector<Gtk::Widget*> actions, bool scrollable = false);
};

class KvEmpty : public Gtk::Box {
 public:
  KvEmpty(const std::string& message, BrandArt art = BrandArt::bowl, std::optional<std::string> actionLabel = {},
          std::function<void()> onAction = nullptr);
};

class KvError : public Gtk::Box {
 public:
  KvError(std::optional<std::string> message, std::function<void()> onRetry);
};

// Pull down past the top to refresh; the child fills the viewport.
class KvRefreshableEmpty : public Gtk::ScrolledWindow {
 public:
  KvRefreshableEmpty(std::function<Task<void>()> onRefresh, Gtk::Widget& child);
  bool refreshing() const { return refreshing_; }
  void refresh();

 private:
  std::function<Task<void>()> onRefresh_;
  Gtk::Spinner spinner_;
  bool refreshing_ = false;
  LifeToken life_;
};

namespace kv_picture {
// `picture` cover-scaled to w × h device pixels (centred, the overflow cropped), kept on
// `owner` and made again only when the picture or the size changes.
Cairo::RefPtr<Cairo::ImageSurface> coverScaled(Gtk::Widget& owner, const KvPixbuf& picture, int w, int h);
}  // namespace kv_picture

// The picture behind KvImage and KvCover: the network image over a toned placeholder.
class KvPicture : public Gtk::DrawingArea {
 public:
  struct Shape {
    bool circle = false;
    double radius = 0;
    bool border = true;
    // A load that failed shows the icon on the raised colour instead of the name's tone.
    bool brokenMark = false;
    // No name's tone: the raised colour while loading; without an address the icon, after
    // a failed load the broken-picture mark, both in the tertiary colour.
    bool plain = false;
    // Plain, and a failed load leaves the box empty (no mark).
    bool emptyWhenBroken = false;
  };
  KvPicture(std::string url, std::string name, Shape shape, double initialShare, std::string icon = "");
  // Cached under the source's own key (one media under one key whatever its address).
  KvPicture(net_image::ImageSource src, std::string name, Shape shape, double initialShare, std::string icon = "");
  // A picture already at hand (bytes the user just picked).
  KvPicture(KvPixbuf picture, Shape shape);
  ~KvPicture() override;
  bool loaded() const { return bool(pixbuf_); }
  bool failed() const { return failed_; }
  bool loading() const { return loading_; }
  // Another picture and name in place, at the same size (a list row turned to another
  // item keeps its widget): a load still under way for the old one is dropped.
  void setSource(net_image::ImageSource src, std::string name);
  void setSource(const std::string& url, std::string name) { setSource(net_image::kvNetImage(url), std::move(name)); }
  const std::string& url() const { return src_.url; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // The source's picture from the cache, else fetched; none for a placeholder.
  void load();
  Task<void> fetch();
  net_image::ImageSource src_;
  std::string name_, icon_;
  std::optional<std::pair<std::string, int>> initial_;  // the name's initial and tone, once drawn
  Shape shape_;
  double initialShare_;
  KvPixbuf pixbuf_;
  bool loading_ = false;
  bool failed_ = false;
  LifeToken life_;
};

// Its one child as wide as it is given and `ratio` times that high (0.75 for 4:3).
class KvRatio : public KvHeightForWidthBox {
 public:
  KvRatio(Gtk::Widget& child, double ratio);

 protected:
  int heightFor(int width) const override { return static_cast<int>(std::lround(width * ratio_)); }
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  Gtk::Widget& child_;
  double ratio_;
};

struct KvImageOpts {
  std::optional<double> radius{};
  bool circle = false;
  std::string icon{};
  bool brokenMark = false;  // see KvPicture::Shape
};

class KvImage : public KvPicture {
 public:
  KvImage(const std::string& url, const std::string& name, double size, KvImageOpts o = {});
};

class KvCover : public KvPicture {
 public:
  KvCover(const std::string& url, const std::string& name, double height);
};

struct KvStep {
  std::string title{};
  std::optional<std::string> subtitle{};
  KvStepState state = KvStepState::todo;
};

class KvTimeline : public Gtk::Box {
 public:
  explicit KvTimeline(const std::vector<KvStep>& steps);
};

class KvStepper : public Gtk::Box {
 public:
  KvStepper(int quantity, std::function<void()> onAdd, std::function<void()> onRemove);
  void setQuantity(int quantity);

 private:
  Gtk::Widget* minus_;
  KvLabel* count_;
};

// A sheet body: draggable and resizable at the bottom (compact windows), plain otherwise.
class KvSheetScrollable : public Gtk::Box {
 public:
  // Gets the sheet's scroller on compact windows (put your content in it), else null.
  using Builder = std::function<Gtk::Widget*(Gtk::ScrolledWindow* scroller)>;
  KvSheetScrollable(Builder builder, double initialChildSize, double minChildSize, double maxChildSize,
                    bool bottom, int availableHeight);
  double childSize() const { return size_; }
  void dragBy(double dyPx);

 private:
  double size_, min_, max_;
  int available_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double dragStart_ = 0;
};

class KvLedgerCard : public Gtk::Box {
 public:
  KvLedgerCard(Gtk::Widget& child, int padding = 14, std::function<void()> onTap = nullptr);
};

class KvSectionTitle : public KvLabel {
 public:
  explicit KvSectionTitle(const std::string& text);
};

// A label placed in a row at `x`, `width` wide; kvAlignBaselines fills in the rest.
struct KvBaselineSlot {
  KvLabel* label;
  int x, width, height, baseline, y;
};
// Gives each slot its height for its width and the y that puts all first lines on one
// alphabetic baseline; the row's height.
int kvAlignBaselines(std::vector<KvBaselineSlot>& slots);

// Labels on one alphabetic baseline that the row places itself: gtkmm's size wrappers drop
// GTK's baselines, so ALIGN_BASELINE never engages for gtkmm widgets. A subclass says
// where each label goes in a row of a width.
class KvBaselineRow : public KvPlacingBox {
 protected:
  using Slot = KvBaselineSlot;
  // Each label's x and width in a row `width` wide; kvAlignBaselines does the rest.
  virtual std::vector<Slot> slotsFor(int width) const = 0;
  // The row's height over its aligned labels' (theirs by default).
  virtual int rowHeight(int labelsHeight) const { return labelsHeight; }
  // After the labels, anything else the row places.
  virtual void placeRest(const Gtk::Allocation&, const std::vector<Slot>&) {}
  // The slots at `width`, aligned, and the row's height.
  std::vector<Slot> place(int width, int& height) const;

  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_vfunc(int& min, int& nat) const override;
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;
  void on_size_allocate(Gtk::Allocation& a) override;
};

// Label, note and amount on one alphabetic baseline.
class KvFeeRow : public KvBaselineRow {
 public:
  KvFeeRow(const std::string& label, int64_t cents, std::optional<std::string> note = {}, bool discount = false,
           bool total = false);

 protected:
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  std::vector<Slot> slotsFor(int width) const override;

 private:
  KvLabel* label_;
  KvLabel* note_ = nullptr;
  KvLabel* amount_;
};

class KvRetryBanner : public KvTap {
 public:
  KvRetryBanner(const std::string& message, std::function<void()> onRetry);
};

// The brand switch. A tap (or Enter/space) hands the wanted value, !value(), to
// `onChanged`; what the switch shows then depends on who owns the value:
// - Shows::ownerValue (the default): the owner. The switch shows the old value until its
//   owner calls setValue (or builds it anew), so an owner that keeps a draft must call
//   setValue in the callback; one that saves first sets it when the save is done.
// - Shows::taps: the switch itself. It shows the wanted value at once, then tells the
//   owner, who calls setValue only to take it back (a refusal, a failed save).
class KvSwitch : public KvTap {
 public:
  enum class Shows { ownerValue, taps };
  KvSwitch(bool value, std::function<void(bool)> onChanged, bool small = false, std::string semanticLabel = "",
           Shows shows = Shows::ownerValue);
  // The new value: the knob and track animate to it.
  void setValue(bool value);
  bool value() const { return value_; }
  double knobPosition() const { return pos_; }

 private:
  bool value_;
  bool small_;
  double pos_;
  double trackMix_;
  Tween tween_;
};

class KvEntryGroup : public Gtk::Box {
 public:
  KvEntryGroup(const std::vector<Gtk::Widget*>& children, std::optional<std::string> header = {},
               std::optional<std::string> footer = {});
};

class PledgeCard : public Gtk::Box {
 public:
  PledgeCard(const std::string& title, const std::string& body);
};
