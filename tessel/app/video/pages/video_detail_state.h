// The detail page's data, without GTK: the video's detail, the part it starts on, the
// controller that plays it (made once the detail is in, disposed with the page), the
// related videos, and the viewer's actions on the video (like, coin, triple, favourite,
// watch later). The page supplies the sign-in gate and the message sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "shared/client/api_client.h"
#include "shared/client/loadable.h"

namespace video {

class KvVideoController;

// The part a first load starts on: the one asked for, else the one the viewer last
// watched, else the first; an index that is negative or not below the number of parts
// becomes 0.
int64_t startPartIndex(const VideoDetail& detail, std::optional<int> asked);

// The amount chips and presets of the coin sheet.
struct CoinOffer {
  struct Chip {
    int64_t amount;
    bool enabled;  // the balance covers it
  };
  int64_t balance = 0;
  std::vector<Chip> chips;  // 1 and 2, those within the allowance left
  int64_t amount = 1;       // preset
  bool likeAlso = false;    // preset: on when the viewer has not liked yet
};

// The meta line's parts: "… 播放 · … 弹幕 · 3-7 发布" and the amber additions.
struct MetaLine {
  std::string plain;
  std::string amber;  // " · 转载" and " · <status label>", or empty
};
MetaLine metaLine(const VideoDetail& detail);

class VideoDetailState : public ScreenState {
 public:
  static std::shared_ptr<VideoDetailState> create(VideoApi& api, std::string vid, std::optional<int> partIdx);
  ~VideoDetailState() override;

  const std::string& vid() const { return vid_; }
  // The load's state; `video()` is the record the page shows and the actions change.
  const Loadable<VideoDetail>& detail() const { return detail_; }
  // The failure of the last load; it stays while a retry runs, until its reply arrives.
  const std::optional<ApiException>& loadError() const { return loadError_; }
  const std::optional<VideoDetail>& video() const { return video_; }
  const std::vector<VideoCard>& related() const { return related_; }
  int64_t currentPart() const { return currentPart_; }
  int64_t commentCount() const { return commentCount_; }
  // From the comments view: true when it differs and was taken.
  bool setCommentCount(int64_t n);
  // None until the detail is in, and for a video without parts.
  const std::shared_ptr<KvVideoController>& controller() const { return controller_; }

  // Loads the detail; on the first success makes the controller, opens its part and asks
  // for the related videos. A refresh replaces the record and keeps all else.
  Task<void> load(bool refresh = false);
  // The picker's choice: a part other than the current one is opened.
  void switchPart(int64_t index);
  // Another page covers this one (or no longer does). Outside full screen, a playing
  // player is paused when covered and resumed when uncovered, only when paused here.
  void setCovered(bool covered);
  bool pausedByCover() const { return pausedByCover_; }
  // The page left the stack and fades out: nothing is heard from then on. A playing
  // player pauses (its picture holds through the fade); an open still under way, or
  // one not begun, never starts.
  void leave();
  // Ends playback (reports the watched time); the page calls it when it closes.
  void dispose();

  // ---- the viewer's actions
  // The page's hooks: the sign-in gate (true when signed in and still open) and messages.
  std::function<Task<bool>()> login;
  std::function<void(const std::string&)> toast;

  Task<void> like();
  // A refusal text, or the sheet's offer; no request either way.
  std::variant<std::string, CoinOffer> coinOffer();
  // After the gate and the offer; the sheet's choice.
  Task<void> coin(int64_t amount, bool likeAlso);
  Task<void> triple();
  // The folder ids the picker opens with (gives the record its placeholder).
  std::vector<int64_t> favoritePreset();
  Task<void> favorite(std::vector<int64_t> folderIds);
  Task<void> watchLater();
  // The share count after the share flow changed it.
  void setShares(int64_t shares);
  // The follow button's new record of the uploader.
  void setUploader(VPerson person);

 private:
  VideoDetailState(VideoApi& api, std::string vid, std::optional<int> partIdx);
  Task<bool> gate();  // signed in, still open, the detail in
  VideoMe& me();  // the viewer record, a placeholder put in when there is none
  Task<void> loadRelated();
  void say(const std::string& text) const;
  void sayFailure(const ApiException& e) const { say(e.message); }

  VideoApi& writes_;    // the run's client: a write outlives the page, its reply does not
  ApiClient scoped_;    // loads end with the page
  VideoApi loads_;
  const std::string vid_;
  const std::optional<int> askedPart_;
  Loadable<VideoDetail> detail_;
  std::optional<ApiException> loadError_;
  std::optional<VideoDetail> video_;
  std::vector<VideoCard> related_;
  int64_t currentPart_ = 0;
  int64_t commentCount_ = 0;
  bool pausedByCover_ = false;
  bool left_ = false;
  std::shared_ptr<KvVideoController> controller_;
  sigc::connection controllerConn_;
};

}  // namespace video
