/*
 * Decides which messages the viewer pages through, tracks the current one and runs each video
 * page's player. ViewerState needs a list without null or media-less messages, which keptMessages
 * supplies; its setters emit changed, and bars() is worked out afresh from the current message.
 * VideoPageState::init is a coroutine that checks mounted() after its waits, because release() may
 * unmount the state while it is suspended.
 */
#include "app/chat/pages/media/media_viewer_state.h"

#include <algorithm>

#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "runtime/video_player.h"

namespace media_viewer {

std::vector<chat::MessagePtr> keptMessages(std::vector<chat::MessagePtr> messages) {
  // current() and saveTarget() dereference the message and its first media unchecked, so null and
  // media-less entries must go here.
  std::erase_if(messages, [](const chat::MessagePtr& m) { return !m || m->media.empty() || m->seq <= 0; });
  return messages;
}

size_t startIndex(const std::vector<chat::MessagePtr>& kept, const chat::MessagePtr& tapped) {
  if (!tapped) return 0;
  auto it = std::find_if(kept.begin(), kept.end(), [&](const chat::MessagePtr& m) { return m->seq == tapped->seq; });
  return it == kept.end() ? 0 : size_t(it - kept.begin());
}

bool playsAsVideo(const chat::MediaInfo& media) {
  return media.kind == "video" || media.kind == "gif" || media.kind == "video_note";
}

// ---- ViewerState ----

std::shared_ptr<ViewerState> ViewerState::create(std::vector<chat::MessagePtr> kept, size_t start, bool allowSave) {
  return std::shared_ptr<ViewerState>(new ViewerState(std::move(kept), start, allowSave));
}

// The range check reads messages_, since kept is already moved from; this needs messages_ declared
// before index_. The list must not be empty when current() is called.
ViewerState::ViewerState(std::vector<chat::MessagePtr> kept, size_t start, bool allowSave)
    : messages_(std::move(kept)), index_(start < messages_.size() ? start : 0), allowSave_(allowSave) {}

Bars ViewerState::bars() const {
  const chat::ChatMessage& m = current();
  Bars b;
  b.sender = chat::ChatStore::instance().nameOf(m.sender);
  b.time = format::dayLabel(m.createdAt) + " " + format::hm(m.createdAt);
  if (messages_.size() > 1) b.counter = std::to_string(index_ + 1) + "/" + std::to_string(messages_.size());
  b.save = allowSave_;
  if (!m.text.empty()) b.caption = m.text;
  return b;
}

bool ViewerState::setIndex(size_t i) {
  if (i >= messages_.size() || i == index_) return false;
  index_ = i;
  changed.emit();
  return true;
}

void ViewerState::toggleControls() {
  controls_ = !controls_;
  changed.emit();
}

// ---- VideoPageState ----

std::shared_ptr<VideoPageState> VideoPageState::create(bool active) {
  return std::shared_ptr<VideoPageState>(new VideoPageState(active));
}

VideoPageState::~VideoPageState() { release(); }

Task<void> VideoPageState::init(Task<std::optional<std::string>> address) {
  auto self = std::static_pointer_cast<VideoPageState>(shared_from_this());
  Task<bool> asking = video_player::supported();
  const bool plays = co_await asking;
  if (!mounted()) co_return;
  if (!plays) {
    unsupported_ = true;
    changed.emit();
    co_return;
  }
  const std::optional<std::string> url = co_await address;  // the spinner shows meanwhile
  if (!mounted()) co_return;
  if (!url) {
    failed_ = true;
    changed.emit();
    co_return;
  }
  player_ = video_player::VideoPlayer::network(*url);
  // release() empties player_, so this copy keeps the player alive while initialize() is awaited.
  std::shared_ptr<video_player::VideoPlayer> player = player_;
  try {
    Task<void> opening = player->initialize();
    co_await opening;
  } catch (const std::exception& e) {
    g_warning("media viewer: the video did not open: %s", e.what());
    if (!mounted()) co_return;
    failed_ = true;
    changed.emit();
    co_return;
  }
  if (!mounted()) co_return;
  ready_ = true;
  // active_ is read only now because setActive() just records the flag until ready_ is set.
  if (active_) detach(player->play());
  changed.emit();
}

void VideoPageState::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!ready_ || !player_) return;
  detach(active ? player_->play() : player_->pause());
  changed.emit();
}

void VideoPageState::release() {
  // Unmounting first makes a suspended init() stop at its next check. Emptying player_ lets the
  // destructor call this again without disposing twice.
  unmount();
  if (auto player = std::exchange(player_, nullptr); player && !player->disposed()) detach(player->dispose());
  ready_ = false;
}

}  // namespace media_viewer
