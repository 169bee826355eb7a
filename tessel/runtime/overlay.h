// The one in-window overlay layer above the navigator: bottom sheets, dialogs,
// the snackbar host and always-on-top pills. Snackbars belong to this layer, not
// to a page, so they outlive the page that showed them.
//
// Styling hooks (the brand theme fills them; plain defaults are built in):
// .kv-dialog, .kv-sheet (the card: background and text colour), .kv-snackbar
// (box), .kv-snackbar-action (its button), .kv-modal (the barrier layer).
#pragma once

#include <gtkmm.h>

#include <any>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/navigator.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace overlay {

using navigator::Ms;

struct SheetOptions {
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
  int inset = 24;                  // kept free on every side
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

class Host : public Gtk::Overlay {
 public:
  Host();
  ~Host() override;

  // The content is taken over (managed). The task completes with the value the
  // content closes with (close(widget, value)), or nullopt when dismissed.
  template <class T = std::monostate>
  Task<std::optional<T>> showSheet(Gtk::Widget* content, SheetOptions o = {}) {
    return navigator::ResultSlot::open<T>([&](navigator::ResultSlot slot) { openSheet(content, o, std::move(slot)); });
  }
  template <class T = std::monostate>
  Task<std::optional<T>> showDialog(Gtk::Widget* content, DialogOptions o = {}) {
    return navigator::ResultSlot::open<T>([&](navigator::ResultSlot slot) { openDialog(content, o, std::move(slot)); });
  }
  // Closes the sheet or dialog that holds `inside`; false when none does.
  static bool close(Gtk::Widget& inside, std::any result = {});
  // Closes the topmost sheet or dialog.
  bool closeTop(std::any result = {});
  size_t modalCount() const { return modals_.size(); }

  // One snackbar at a time; later ones wait their turn.
  void showSnackbar(std::string text, SnackOptions o = {});
  void hideCurrentSnackbar();
  void clearSnackbars();
  std::optional<std::string> currentSnackbarText() const;
  size_t queuedSnackbars() const { return snackQueue_.size(); }
  // The shown snackbar's action (tests, keyboard).
  bool triggerSnackbarAction();

  // A widget pinned above everything (pages, sheets, dialogs) until unpinned.
  void pin(Gtk::Widget* w, Corner corner, int margin = 16);
  void unpin(Gtk::Widget& w);

 private:
  friend class Modal;
  struct Snack {
    std::string text;
    SnackOptions options;
  };
  void openSheet(Gtk::Widget* content, const SheetOptions& o, navigator::ResultSlot slot);
  void openDialog(Gtk::Widget* content, const DialogOptions& o, navigator::ResultSlot slot);
  void addModal(Modal* m);
  void modalClosing(Modal* m);
  void restack();
  void showNextSnack();
  void endSnack(SnackClosed why);
  bool onKey(GdkEventKey* e);
  void on_hierarchy_changed(Gtk::Widget* previous) override;

  std::vector<Modal*> modals_;  // open ones, bottom first
  std::vector<Gtk::Widget*> pills_;
  std::deque<Snack> snackQueue_;
  std::optional<Snack> snack_;
  Gtk::Widget* snackWidget_ = nullptr;
  timer::Handle snackTimer_;
  navigator::Tween snackTween_;
  sigc::connection keyConn_;
};

// The app-wide overlay host (null until the app sets one).
Host* root();
void setRoot(Host* host);
// The nearest host around a widget, else the root one.
Host* of(Gtk::Widget& w);

}  // namespace overlay
