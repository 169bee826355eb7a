// Puts the music area into the app: its pages for other areas, its app links, the player's
// notice hook and settings at start, the queue and the studio uploads cleared on sign-out, and the session kept
// from suspending while music plays.
#include <gtk/gtk.h>

#include <optional>

#include "app/destinations.h"
#include "app/home_args.h"
#include "app/music/mini_bar.h"
#include "app/music/nav.h"
#include "app/music/pages/my_music.h"
#include "app/music/player/music_player.h"
#include "app/music/studio/music_uploads.h"
#include "shared/kit/page_context.h"

namespace music_install {

namespace {

// The home the mini bar opens pages on; the last home made wins.
std::optional<PageContext>& barContext() {
  static std::optional<PageContext> ctx;
  return ctx;
}

// One bar for the whole run, handed to every home; the slot does not own it.
Gtk::Widget* miniBar() {
  static auto* bar = new music::MusicMiniBar(music::MusicPlayer::instance(), [] { return barContext(); });
  return bar;
}

Destinations::Home::Owner& noticeOwner() {
  static Destinations::Home::Owner owner = nullptr;
  return owner;
}

// Holds the application's suspend inhibition while playing.
void keepAwake(bool playing) {
  static guint cookie = 0;
  GApplication* app = g_application_get_default();
  if (!app || !GTK_IS_APPLICATION(app)) return;
  if (playing && cookie == 0) {
    cookie = gtk_application_inhibit(GTK_APPLICATION(app), gtk_application_get_active_window(GTK_APPLICATION(app)),
                                     GTK_APPLICATION_INHIBIT_SUSPEND, "正在播放音乐");
  } else if (!playing && cookie != 0) {
    gtk_application_uninhibit(GTK_APPLICATION(app), cookie);
    cookie = 0;
  }
}

void install(Destinations& d) {
  d.music.openMusicHome = [](const PageContext& ctx) { detach(nav::openMusicHome(ctx)); };
  d.music.openArtist = [](const PageContext& ctx, std::string aid) { detach(nav::openArtist(ctx, aid)); };
  d.music.myMusic = [](const PageContext& ctx) {
    detach(ctx.push(Gtk::make_managed<music::MyMusicPage>(ctx, music::MusicPlayer::instance())));
  };
  // None for a user who is no artist, and on any failure: the profile then shows no music.
  d.music.artistOfUser = [](const PageContext&, int64_t userId) -> Task<std::optional<Destinations::Json>> {
    try {
      Task<std::optional<music::Json>> call = nav::musicApi().artistOfUser(userId);
      co_return co_await std::move(call);
    } catch (const std::exception&) {
      co_return std::nullopt;
    }
  };
  d.home.registerMusicLinks = [] { nav::registerMusicLinks(); };
  d.home.musicMiniBar = &miniBar;
  d.home.musicBarContext = [](const PageContext& ctx) { barContext() = ctx; };
  d.home.musicStart = [](Destinations::Home::Owner owner, std::function<void(const std::string&)> notice) {
    music::MusicPlayer& player = music::MusicPlayer::instance();
    noticeOwner() = owner;
    player.onNotice = std::move(notice);
    player.onPlayingChanged = &keepAwake;
    detach(player.load());
  };
  d.home.musicClearQueue = [] { detach(music::MusicPlayer::instance().clearQueue()); };
  d.home.musicUploadsClear = [] { music::MusicUploads::instance().clear(); };
  d.home.musicNoticeClear = [](Destinations::Home::Owner owner) {
    if (noticeOwner() != owner) return;
    noticeOwner() = nullptr;
    music::MusicPlayer::instance().onNotice = nullptr;
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace music_install
