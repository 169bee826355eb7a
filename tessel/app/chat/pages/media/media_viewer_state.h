// What the media viewer pages through and shows, apart from its widgets: the messages it
// keeps, where it starts, the bars of the current message, and each video page's player.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace video_player {
class VideoPlayer;
}

namespace media_viewer {

// The messages stored on the server that carry media, in their given order.
std::vector<chat::MessagePtr> keptMessages(std::vector<chat::MessagePtr> messages);
// The first kept message with the tapped one's seq; 0 when none has it.
size_t startIndex(const std::vector<chat::MessagePtr>& kept, const chat::MessagePtr& tapped);
// Videos, GIFs and video notes get a video page; everything else a photo page.
bool playsAsVideo(const chat::MediaInfo& media);

// What the bars show for the current message.
struct Bars {
  std::string sender;
  std::string time;                      // day label + " " + hours and minutes
  std::optional<std::string> counter;    // "3/12" beyond one message
  bool save = false;
  std::optional<std::string> caption;    // the message's text, when it has one
  bool operator==(const Bars&) const = default;
};

class ViewerState : public ScreenState {
 public:
  static std::shared_ptr<ViewerState> create(std::vector<chat::MessagePtr> kept, size_t start, bool allowSave);

  const std::vector<chat::MessagePtr>& messages() const { return messages_; }
  size_t index() const { return index_; }
  const chat::ChatMessage& current() const { return *messages_[index_]; }
  bool controls() const { return controls_; }
  bool allowSave() const { return allowSave_; }
  Bars bars() const;

  // False (and nothing changes) outside the list or on the current page.
  bool setIndex(size_t i);
  void toggleControls();
  // Saves the current message's first media; progress and errors are the saver's.
  chat::MediaInfo saveTarget() const { return current().media.front(); }

 private:
  ViewerState(std::vector<chat::MessagePtr> kept, size_t start, bool allowSave);
  std::vector<chat::MessagePtr> messages_;
  size_t index_ = 0;
  bool controls_ = true;
  bool allowSave_ = false;
};

// One video page's player: made where this machine plays video, playing while its page
// is the current one, paused when it no longer is, released when the page goes.
class VideoPageState : public ScreenState {
 public:
  static std::shared_ptr<VideoPageState> create(bool active);
  ~VideoPageState() override;

  // Asks whether video plays here and, when it does, waits for the video's signed address
  // (none: it cannot be had) and opens the player (playing when active).
  Task<void> init(Task<std::optional<std::string>> address);
  void setActive(bool active);
  // The page went: the player, if any, is released.
  void release();

  bool active() const { return active_; }
  // Known after init: this machine plays no video.
  bool unsupported() const { return unsupported_; }
  // The video plays here but could not be had or opened.
  bool failed() const { return failed_; }
  bool ready() const { return ready_; }
  const std::shared_ptr<video_player::VideoPlayer>& player() const { return player_; }

 private:
  explicit VideoPageState(bool active) : active_(active) {}
  bool active_;
  bool unsupported_ = false;
  bool failed_ = false;
  bool ready_ = false;
  std::shared_ptr<video_player::VideoPlayer> player_;
};

}  // namespace media_viewer
