// Two players of the audio plugin: one playing, one on standby. The player hands the
// next track's link ahead; the standby opens it paused (a pause sent right behind the
// play: the plugin, still loading, prerolls paused and silent), so the change of track
// is a swap and a resume instead of an open. Only the playing one's events count.
#include <glib.h>

#include <memory>

#include "app/music/player/audio_backend.h"
#include "runtime/audio_player.h"

namespace music {
namespace {

Task<void> quietly(Task<void> call, const char* what) {
  try {
    co_await call;
  } catch (const std::exception& e) {
    g_debug("music backend: %s failed: %s", what, e.what());
  }
}

class PluginBackend : public AudioPlayersBackend {
 public:
  explicit PluginBackend(kvembed::Messenger* own) {
    for (Slot* s : {&a_, &b_}) {
      s->player = std::make_unique<audio_player::AudioPlayer>(own);
      s->player->listen([this, s](const audio_player::Event& e) { onEvent(s, e); });
    }
  }
  ~PluginBackend() override { *alive_ = false; }

  Task<void> play(std::string url) override {
    auto alive = alive_;
    if (standby_->url == url) {
      // Prepared ahead: swap and resume. The one that played stays where it is (a stop
      // would seek it back and fetch its file again); the next prepare replaces it. Left
      // before its end (a next by hand), it is paused: one track sounds at a time.
      std::swap(active_, standby_);
      standby_->url.clear();
      if (!standby_->completed) detach(quietly(standby_->player->pause(), "pause"));
      active_->completed = false;
      co_await active_->player->resume();
      co_return;
    }
    if (active_->url == url && active_->open) {
      // The same source again (single mode's replay): from the start.
      active_->completed = false;
      co_await active_->player->seek(0);
      if (!*alive) co_return;
      co_await active_->player->resume();
      co_return;
    }
    if (!standby_->url.empty()) {
      standby_->url.clear();
      detach(quietly(standby_->player->stop(), "stop"));
    }
    Slot* s = active_;
    s->url = url;
    s->open = false;
    s->completed = false;
    co_await s->player->play(url);
    if (*alive && s->url == url) s->open = true;
  }

  Task<void> pause() override { return active_->player->pause(); }
  Task<void> resume() override {
    active_->completed = false;
    return active_->player->resume();
  }
  Task<void> stop() override { return active_->player->stop(); }
  Task<void> seek(Ms position) override { return active_->player->seek(position.count()); }

  Task<void> dispose() override {
    auto alive = alive_;
    co_await quietly(a_.player->dispose(), "dispose");
    if (!*alive) co_return;
    co_await quietly(b_.player->dispose(), "dispose");
  }

  void prepare(const std::string& url) override {
    if (url == active_->url || url == standby_->url) return;
    Slot* s = standby_;
    s->url = url;
    s->open = false;
    s->completed = false;
    Task<void> opening = s->player->play(url);
    Task<void> pausing = s->player->pause();
    detach(preroll(std::move(opening), std::move(pausing), s, url, alive_));
  }

 private:
  struct Slot {
    std::unique_ptr<audio_player::AudioPlayer> player;
    std::string url;
    bool open = false;
    bool completed = false;  // played to its end: silent without a pause
  };

  static Task<void> preroll(Task<void> opening, Task<void> pausing, Slot* s, std::string url,
                            std::shared_ptr<bool> alive) {
    bool ok = true;
    try {
      co_await opening;
    } catch (const std::exception& e) {
      ok = false;
      g_debug("music backend: preroll failed: %s", e.what());
    }
    co_await quietly(std::move(pausing), "pause");
    if (!*alive || s->url != url) co_return;
    if (ok) s->open = true;
    else s->url.clear();
  }

  void onEvent(Slot* s, const audio_player::Event& e) {
    if (s != active_) {
      if (e.kind == "error" && s->url.size()) s->url.clear();  // a broken preroll is not used
      return;
    }
    if (e.kind == "position") onPosition.emit(Ms(e.ms));
    else if (e.kind == "duration") onDuration.emit(Ms(e.ms));
    else if (e.kind == "complete") {
      s->completed = true;
      onComplete.emit();
    }
    else if (e.kind == "error") onError.emit(e.message);
  }

  Slot a_, b_;
  Slot* active_ = &a_;
  Slot* standby_ = &b_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<AudioPlayersBackend> pluginBackend(kvembed::Messenger* own) {
  return std::make_unique<PluginBackend>(own);
}

}  // namespace music
