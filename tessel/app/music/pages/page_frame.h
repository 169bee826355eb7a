// The frame and rows the music browse pages share: the back bar over a body at most a
// width wide, the muted lines, the playlist and release rows of lists, and the menu
// sheet of keyed rows.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/music/api.h"
#include "app/music/models.h"
#include "runtime/task.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/page_context.h"

class KvLabel;

namespace music {

// Puts the back bar (title, actions) over `body` into `host`; returns the bar.
Gtk::Widget* mFrame(Gtk::Box& host, const std::string& title, std::vector<Gtk::Widget*> actions, Gtk::Widget& body,
                    int maxWidth = 1080);
// A second line under a bar's title (the comments' track, the player's artist): the title
// and `under` stand in one column in the title's place. Returns the title.
KvLabel* mUnderTitle(Gtk::Widget& bar, Gtk::Widget& under);
// A vertical list with the pages' side margins.
Gtk::Box* mColumn(int side = 16, int spacing = 0);
KvLabel* mText(const std::string& text, double size, bool muted = false, int lines = 0);
// A row of a list: the 48 px cover, the title (with `tag` after it when given) and the
// line under it; a tap runs `onTap`.
Gtk::Widget* mCoverRow(const std::string& cover, const std::string& title, const std::string& subtitle,
                       std::function<void()> onTap, Gtk::Widget* tag = nullptr);
Gtk::Widget* mPlaylistRow(const PageContext& ctx, const MPlaylist& p, const std::string& subtitle, bool privateTag);
Gtk::Widget* mReleaseRow(const PageContext& ctx, const MRelease& r, const std::string& subtitle);

// A kit button of `kind` with a small icon before its label.
Gtk::Button* mButton(const std::string& icon, const std::string& label, const std::string& kind, std::function<void()> onTap);

// A collect toggle's reply written into the record its page holds (every holder of the
// record shows it), or a toast on the page when it failed; nothing once the page is gone.
template <class State>
Task<void> mApplyCollect(Task<MCollected> call, std::shared_ptr<State> state, Gtk::Widget& page) {
  const WidgetWatch watch(page);
  try {
    const MCollected got = co_await std::move(call);
    if (!watch.shown() || !state->edit()) co_return;
    state->edit()->collected = got.collected;
    state->edit()->collects = got.collects;
    state->refreshUi();
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

struct MMenuRow {
  std::string key, label, icon;
};
// A sheet of rows, each closing it with its key; none when dismissed.
Task<std::optional<std::string>> mMenu(Gtk::Widget& context, std::vector<MMenuRow> rows);

}  // namespace music

