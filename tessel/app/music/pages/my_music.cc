/*
 * Shows the signed-in user's likes, history, playlists and settings, or a sign-in gate. rebuild()
 * picks between the two; when signed in, a loader fetches the data and calls list() to lay it out.
 * state_ is the handle to that loaded record, and the actions use it to reload or to patch a value
 * after the server has answered. Those actions are coroutines, so after a wait they ask a
 * WidgetWatch whether the view is still there before touching it.
 */
#include "app/music/pages/my_music.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/loader.h"
#include "app/music/nav.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/page_frame.h"
#include "app/music/player/music_player.h"
#include "app/session.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"

namespace music {

namespace {

// The track list is captured by copy: the button goes on working from the tracks it was built
// with, whatever becomes of the caller's record.
Gtk::Widget* playAllIcon(MusicPlayer& player, const Tracks& tracks, const std::string& context) {
  MusicPlayer* p = &player;
  auto* b = Gtk::make_managed<KvIconButton>("play_circle", [p, tracks, context] { detach(p->playContext(tracks, context)); },
                                            KvIconButtonOpts{.tooltip = "播放全部", .color = KvRole::ink});
  b->get_style_context()->add_class("music-play-all");
  b->set_sensitive(!tracks.empty());
  return b;
}

}  // namespace

MyMusicView::MyMusicView(const PageContext& ctx, MusicPlayer& player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player) {
  get_style_context()->add_class("music-my-music");
  rebuild();
}

// Dropping state_ first makes state() null in the signed-out branch; in the other the loader is
// given &state_. The gate's second callback and a pull on it come back here, so signing in swaps
// the gate for the loader.
void MyMusicView::rebuild() {
  kvClear(*this);
  state_.reset();
  if (!session::rootApi().signedIn()) {
    PageContext c = ctx_;
    auto* gate = Gtk::make_managed<VideoLoginGate>(
        "登录后能看到我喜欢的音乐、最近播放和歌单", [c] { return session::ensureLoggedIn(c); }, [this] { rebuild(); });
    // Pulling it down looks at the sign-in again.
    auto* pull = Gtk::make_managed<KvRefreshableEmpty>(
        [this]() -> Task<void> {
          rebuild();
          co_return;
        },
        *gate);
    pack_start(*pull, true, true);
    show_all();
    return;
  }
  auto* loader = Gtk::make_managed<MLoader<MyMusicData>>(
      [] { return loadMyMusic(nav::musicApi()); },
      [this](const MyMusicData& d, std::function<void()>) { return list(d); }, &state_);
  pack_start(*loader, true, true);
  show_all();
}

// d is only borrowed, so the tap handlers copy the lists they open. In the likes and history rows,
// the count, the play button and the opened list all come from the same loaded tracks.
Gtk::Widget* MyMusicView::list(const MyMusicData& d) {
  auto* col = mColumn(8);
  PageContext c = ctx_;
  {
    KvListTileOpts o;
    o.leading = Gtk::make_managed<chat::IconAvatar>("favorite", nullptr, 40, true);
    o.subtitle = std::to_string(d.likes.size()) + " 首";
    o.trailing = playAllIcon(player_, d.likes, "likes");
    o.onTap = [c, likes = d.likes] { detach(nav::openTrackList(c, "likes", "我喜欢的音乐", likes)); };
    auto* row = Gtk::make_managed<KvListTile>("我喜欢的音乐", o);
    row->get_style_context()->add_class("music-my-likes");
    col->pack_start(*row, false, false);
  }
  {
    KvListTileOpts o;
    o.leading = Gtk::make_managed<chat::IconAvatar>("history", nullptr, 40, false);
    o.subtitle = std::to_string(d.history.size()) + " 首";
    auto* trailing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    // An empty history gets no clear button, while its play button stays in place but disabled by
    // playAllIcon().
    if (!d.history.empty()) {
      auto* clear = Gtk::make_managed<KvIconButton>("delete", [this] { detach(clearHistory()); },
                                                    KvIconButtonOpts{.tooltip = "清空"});
      clear->get_style_context()->add_class("music-history-clear");
      trailing->pack_start(*clear, false, false);
    }
    trailing->pack_start(*playAllIcon(player_, d.history, "history"), false, false);
    o.trailing = trailing;
    o.onTap = [c, history = d.history] { detach(nav::openTrackList(c, "history", "最近播放", history)); };
    auto* row = Gtk::make_managed<KvListTile>("最近播放", o);
    row->get_style_context()->add_class("music-my-history");
    col->pack_start(*row, false, false);
  }
  auto* inner = mColumn(10);
  inner->set_margin_bottom(0);
  inner->pack_start(*Gtk::make_managed<MSection>("创建的歌单", "", "新建", [this] { detach(create()); }), false, false);
  for (const MPlaylist& p : d.playlists.created)
    inner->pack_start(*mPlaylistRow(ctx_, p, std::to_string(p.trackCount) + " 首", true), false, false);
  if (d.playlists.created.empty()) inner->pack_start(*mText("还没有自己建的歌单", 13, true), false, false);
  // The collected sections vanish with their headings when empty; the created one above stays,
  // since its heading carries the action that makes a playlist.
  if (!d.playlists.collected.empty()) {
    inner->pack_start(*Gtk::make_managed<MSection>("收藏的歌单"), false, false);
    for (const MPlaylist& p : d.playlists.collected) inner->pack_start(*mPlaylistRow(ctx_, p, playlistRowLine(p), false), false, false);
  }
  if (!d.playlists.collectedReleases.empty()) {
    inner->pack_start(*Gtk::make_managed<MSection>("收藏的专辑"), false, false);
    for (const MRelease& r : d.playlists.collectedReleases)
      inner->pack_start(*mReleaseRow(ctx_, r, releaseRowLine(r, false)), false, false);
  }
  inner->pack_start(*Gtk::make_managed<MSection>("设置"), false, false);
  col->pack_start(*inner, false, false);
  {
    KvListTileOpts o;
    o.subtitle = "关掉之后每日推荐只按热歌榜分数排,不再看你听过什么";
    auto* sw = Gtk::make_managed<KvSwitch>(d.personalize, [this](bool on) { detach(setPersonalize(on)); });
    sw->get_style_context()->add_class("music-personalize");
    o.trailing = sw;
    col->pack_start(*Gtk::make_managed<KvListTile>("个性化推荐", o), false, false);
  }
  {
    KvListTileOpts o;
    o.icon = "functions";
    o.subtitle = "公式和全部参数都在这里";
    o.onTap = [c] { detach(nav::openMusicFormula(c)); };
    col->pack_start(*Gtk::make_managed<KvListTile>("榜单和推荐是怎么算的", o), false, false);
  }
  return col;
}

// Asks first, then clears on the server and reloads the record so that the row shows the new
// count. Refusing the prompt, or leaving while it is open, sends nothing.
Task<void> MyMusicView::clearHistory() {
  const WidgetWatch watch(*this);
  common::ConfirmOpts o;
  o.ok = "清空";
  o.danger = true;
  Task<bool> asking = common::vConfirm(*this, "清空最近播放?", o);
  if (!co_await std::move(asking) || !watch.shown()) co_return;
  try {
    Task<Json> call = nav::musicApi().clearHistory();
    co_await std::move(call);
    if (watch.shown() && state_) {
      // The local copy keeps the loader state alive through the reload, even if rebuild() resets
      // state_ meanwhile.
      auto state = state_;
      Task<void> reload = state->reload();
      co_await std::move(reload);
    }
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

Task<void> MyMusicView::create() {
  const WidgetWatch watch(*this);
  common::PromptOpts o;
  o.hint = "歌单名";
  o.validate = &playlistNameCheck;
  Task<std::optional<std::string>> asking = common::vPrompt(*this, 30, "新建歌单", o);
  const std::optional<std::string> name = co_await std::move(asking);
  if (!name || !watch.shown()) co_return;
  try {
    Task<MPlaylist> call = nav::musicApi().createPlaylist(trimmed(*name));
    const MPlaylist made = co_await std::move(call);
    // The playlist exists by now; if the view has gone, only the reload and the opening are
    // skipped.
    if (!watch.shown()) co_return;
    if (auto state = state_) {
      Task<void> reload = state->reload();
      co_await std::move(reload);
    }
    // Checked again because the view may have gone during the reload.
    if (watch.shown()) detach(nav::openPlaylist(ctx_, made.pid));
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

Task<void> MyMusicView::setPersonalize(bool on) {
  const WidgetWatch watch(*this);
  // Taken before the call, so the reply goes to the record that was loaded when the switch moved,
  // not to one a later rebuild() brings.
  auto state = state_;
  // The switch keeps the loaded value until the reply says otherwise.
  try {
    Task<bool> call = nav::musicApi().setPersonalize(on);
    const bool got = co_await std::move(call);
    if (watch.shown() && state && state->edit()) {
      // The server's reply is written, not the requested value: if on was true and it answers
      // false, the record holds false. A failed call leaves the record alone and shows a toast.
      state->edit()->personalize = got;
      state->refreshUi();
    }
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

MyMusicPage::MyMusicPage(const PageContext& ctx, MusicPlayer& player) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  view_ = Gtk::make_managed<MyMusicView>(ctx, player);
  mFrame(*this, "我的音乐", {}, *view_);
}

}  // namespace music
