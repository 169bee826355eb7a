// The one in-window overlay layer above the navigator: bottom sheets, dialogs,
// pages pushed while one of them is open, the snackbar host and always-on-top pills.
// Snackbars belong to this layer, not to a page, so they outlive the page that showed
// them; they and the pills stay above everything else.
//
// Styling hooks (the brand theme fills them; plain defaults are built in):
// .kv-dialog, .kv-sheet (the card: background and text colour), .kv-snackbar
// (box), .kv-snackbar-action (its button), .kv-modal (the barrier layer).
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/page_lift.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/tween.h"

namespace navigator {
class Navigator;
}

namespace overlay {

using tween::Ms;

// A sheet of its own height rather than its content's: it opens at `start` of the
// window's height and is dragged between `min` and `max`; dragged on down past `min`
// it goes as other sheets do.
struct SheetHeight {
  double start = 0.75, min = 0.4, max = 0.95;
};

struct SheetOptions {
  std::optional<SheetHeight> height{};  // none: as tall as its content
  bool dragHandle = true;
  bool dismissible = true;  // barrier tap, dragging down and Escape close it
  double maxWidth = 640;
  double maxHeightFraction = 9.0 / 16;  // of the window
  double radius = 18;                   // top corners
};

struct DialogOptions {
  bool barrierDismissible = true;
  bool escapeDismisses = true;
  double minWidth = 280;
  double maxWidth = 1e9;
  double maxHeightFraction = 1.0;  // of the window
  // Opens at least this much of the window's height (a sheet's stated size), more when its
  // content asks for more, up to maxHeightFraction.
  double minHeightFraction = 0;
  int inset = 24;  // kept free on every side
  double radius = 18;
};

enum class SnackClosed { timeout, action, dismissed, hidden };

struct SnackOptions {
  Ms duration{4000};
  bool persist = false;  // stays until its action, its close button or a hide
  std::string actionLabel;
  std::function<void()> onAction;
  std::function<void(SnackClosed)> onClosed;
};

enum class Corner { topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight };

class Modal;

// How a sheet or a dialog behaves, from their options.
struct ModalSpec {
  bool sheet = false;
  bool barrierDismiss = true;
  bool escapeDismiss = true;
  bool dragDismiss = false;
  bool dragHandle = false;
  double minWidth = 0, maxWidth = 1e9, maxHeightFraction = 1.0, minHeightFraction = 0;
  std::optional<SheetHeight> height{};
  int inset = 0;
  double radius = 18;
};

// Holds the navigator as its main child; pages the navigator pushes while a sheet or
// dialog is open come back here as layers above it.
class Host : public Gtk::Overlay, public PageLift {
 public:
  Host();
  ~Host() override;

  // The content is taken over (managed). Without a result handle the task completes
  // when the sheet or dialog goes; with one it gives the value the content closed the
  // handle with, or nullopt when dismissed.
  Task<void> showSheet(Gtk::Widget* content, SheetOptions o = {}) { return open(ResultSlot::bare(), content, sheetSpec(o)); }
  template <class T>
  Task<std::optional<T>> showSheet(Gtk::Widget* content, Returns<T> result, SheetOptions o = {}) {
    return open(result.attach(), content, sheetSpec(o));
  }
  Task<void> showDialog(Gtk::Widget* content, DialogOptions o = {}) { return open(ResultSlot::bare(), content, dialogSpec(o)); }
  template <class T>
  Task<std::optional<T>> showDialog(Gtk::Widget* content, Returns<T> result, DialogOptions o = {}) {
    return open(result.attach(), content, dialogSpec(o));
  }
  // Closes the sheet or dialog that holds `inside` without a value; false when none does.
  static bool close(Gtk::Widget& inside);
  // Closes the topmost sheet or dialog without a value.
  bool closeTop();
  size_t modalCount() const { return modals_.size(); }

  // One snackbar at a time; later ones wait their turn. The id names it for the two below.
  uint64_t showSnackbar(std::string text, SnackOptions o = {});
  // A snackbar's new text, shown or waiting (one that has gone is left alone).
  void setSnackbarText(uint64_t id, const std::string& text);
  // Ends that snackbar if it is shown, drops it if it waits.
  void closeSnackbar(uint64_t id);
  void hideCurrentSnackbar();
  void clearSnackbars();
  std::optional<std::string> currentSnackbarText() const;
  size_t queuedSnackbars() const { return snackQueue_.size(); }
  // The shown snackbar's action (tests, keyboard).
  bool triggerSnackbarAction();

  // A widget pinned above everything (pages, sheets, dialogs) until unpinned.
  void pin(Gtk::Widget* w, Corner corner, int margin = 16);
  void unpin(Gtk::Widget& w);

  // PageLift
  bool modalOpen() const override { return !modals_.empty(); }
  void raise(Gtk::Widget& layer) override;
  void drop(Gtk::Widget& layer) override;
  void navigatorGone() override { nav_ = nullptr; }

 protected:
  void on_add(Gtk::Widget* w) override;
  void on_remove(Gtk::Widget* w) override;
  void on_hierarchy_changed(Gtk::Widget* previous) override;

 private:
  friend class Modal;
  struct Snack {
    std::string text;
    SnackOptions options;
    uint64_t id = 0;
  };
  // A raised page and where the focus was before it came.
  struct Raised {
    Raised(Gtk::Widget* layer, GtkWidget* focus);
    ~Raised();
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;
    Gtk::Widget* layer;
    GtkWidget* focusBefore;  // weak: nulled when that widget goes
  };
  static ModalSpec sheetSpec(const SheetOptions& o);
  static ModalSpec dialogSpec(const DialogOptions& o);
  template <class Done>
  Done open(std::pair<ResultSlot, Done> slot, Gtk::Widget* content, const ModalSpec& spec) {
    openModal(content, spec, std::move(slot.first));
    return std::move(slot.second);
  }
  void openModal(Gtk::Widget* content, const ModalSpec& spec, ResultSlot slot);
  void addModal(Modal* m);
  void modalClosing(Modal* m);
  // The topmost sheet, dialog or raised page that is not on its way out.
  Gtk::Widget* topLayer() const;
  void restack();
  void showNextSnack();
  void endSnack(SnackClosed why);
  bool onKey(GdkEventKey* e);

  navigator::Navigator* nav_ = nullptr;
  std::vector<Gtk::Widget*> layers_;  // sheets, dialogs and raised pages, bottom first, until they leave
  std::vector<Modal*> modals_;        // open ones, bottom first
  std::vector<std::unique_ptr<Raised>> raised_;
  std::vector<Gtk::Widget*> pills_;
  std::deque<Snack> snackQueue_;
  std::optional<Snack> snack_;
  Gtk::Label* snackLabel_ = nullptr;  // the shown snackbar's text
  uint64_t lastSnackId_ = 0;
  Gtk::Widget* snackWidget_ = nullptr;
  timer::Handle snackTimer_;
  Tween snackTween_;
  sigc::connection keyConn_;
};

// The app-wide overlay host (null until the app sets one).
Host* root();
void setRoot(Host* host);
// The nearest host around a widget, else the root one.
Host* of(Gtk::Widget& w);

}  // namespace overlay
