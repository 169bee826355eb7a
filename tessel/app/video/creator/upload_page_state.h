// The upload page's state: one upload (none before the first file is picked), its last
// server copy and the form the creator edits, merged three-way with later server copies;
// the parts and their background uploads; the details form's choices and checks; saving,
// submitting and dropping a pending change. What needs the user (pickers, dialogs,
// toasts, closing the page) goes through `UploadPageUi`, which the page fills. GTK-free.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/video/creator/creator_models.h"
#include "app/video/creator/upload_form.h"
#include "app/video/creator/video_uploads.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/models/merchant_models.h"

class ApiClient;

namespace upload_page {

using video::Json;
using video::WallTime;

inline constexpr int kMaxParts = 10;
inline constexpr size_t kPartTitleMax = 80;
inline constexpr auto kPollPeriod = std::chrono::seconds(5);

// A picked video file and its length.
struct PickedVideo {
  video::PickedFile file;
  int64_t size = 0;
};

// A picked cover picture, already re-encoded.
struct PickedCover {
  std::vector<uint8_t> bytes;
  std::string name;
};

// A picker that failed (not a cancel): its text follows "没能打开相册:".
struct PickerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ConfirmAsk {
  std::string title;
  std::optional<std::string> body;
  std::string ok;
};

// The answer of the leave dialog.
enum class LeaveAnswer { keepEditing, discard, save };

struct UploadPageUi {
  std::function<void(const std::string&)> toast;
  std::function<Task<bool>()> ensureLoggedIn;
  // None when cancelled; throws PickerError.
  std::function<Task<std::optional<PickedVideo>>()> pickVideo;
  std::function<Task<std::optional<PickedCover>>()> pickCover;
  // Danger-styled confirmation.
  std::function<Task<bool>(ConfirmAsk)> confirm;
  // The rename dialog (80, "这一 P 的标题", the validator); the text as typed or none.
  std::function<Task<std::optional<std::string>>(std::string initial)> renamePart;
  std::function<Task<LeaveAnswer>(std::string text, std::string saveLabel)> leave;
  // A date in [first, last] starting at initial, then its hour and minute; none when either is cancelled.
  std::function<Task<std::optional<WallTime>>(WallTime first, WallTime initial, WallTime last)> pickDateTime;
  // Closes the page with the result true, then shows the text on the page below.
  std::function<void(const std::string&)> toastAndPop;
  std::function<void()> close;  // without a result
};

struct Zone {
  std::string key, name;
};
const std::vector<Zone>& builtInZones();

// What one part row shows.
enum class Tone { secondary, amber, red, green, accent };
struct PartRow {
  std::string badge, title, subtitle;
  Tone tone = Tone::secondary;
  bool canUp = false, canDown = false;
};
struct UploadRow {
  std::string title, status;
  Tone tone = Tone::secondary;
  bool failed = false, canCancel = false, indeterminate = false;
  double progress = 0;
};
struct CardLine {
  std::string text;
  Tone tone = Tone::secondary;
};
struct BottomBar {
  bool single = false;  // one full-width "保存设置"
  std::string saveLabel, submitLabel;
  bool saveEnabled = false, submitEnabled = false;
};
struct CoverView {
  std::vector<Json> candidates;  // {"media_id", "url"}
  // The preview: the uploaded bytes, or a network picture with its cache key, or none.
  bool showBytes = false;
  std::string url, key;
  std::string hint;
};

class UploadPageState : public ScreenState {
 public:
  UploadPageState(ApiClient& root, std::optional<std::string> vid, UploadPageUi ui);
  ~UploadPageState() override;

  // Step 1 of opening: listeners, the zone look-up, the first load.
  void open();
  // The page has closed: listeners, subscription and poll go.
  void close();

  // ---- state
  const std::optional<std::string>& vid() const { return vid_; }
  const std::optional<video::CreatorVideo>& video() const { return video_; }
  const std::optional<video::UploadForm>& base() const { return base_; }
  const video::UploadForm& form() const { return form_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  std::exception_ptr loadFailure() const { return loadFailure_; }
  const std::vector<Zone>& zones() const { return zones_; }
  const std::map<std::string, std::string>& errors() const { return errors_; }
  const std::optional<std::vector<uint8_t>>& coverBytes() const { return coverBytes_; }
  bool coverUploading() const { return coverUploading_; }
  bool polling() const { return pollTimer_.active(); }
  // The form's text fields take these when a server copy is adopted (only when they differ).
  sigc::signal<void()> textsAdopted;

  // ---- derived
  bool withSchedule() const;
  Json diff() const;
  bool dirty() const { return !diff().empty(); }
  int partCount() const;
  bool live() const { return video_ && video_->isLive(); }
  bool locked() const { return video_ && video_->contentLocked(); }
  bool removed() const { return video_ && video_->status() == "removed"; }
  std::string pageTitle() const;

  // ---- the parts
  std::vector<PartRow> partRows() const;
  std::vector<std::pair<video::UploadRef, UploadRow>> uploadRows() const;
  Task<void> pickFirst();
  Task<void> addPart();
  Task<void> renamePart(size_t i);
  void movePart(size_t i, int d);
  Task<void> deletePart(size_t i);
  Task<void> cancelUpload(video::UploadRef task);
  void retryUpload(const video::UploadRef& task);
  void dismissUpload(const video::UploadRef& task);
  Task<void> load();
  // Coalescing: a call while a fetch runs waits for the pass that includes it. True when
  // that pass read the upload.
  Task<bool> refresh();
  void adopt(const video::CreatorVideo& copy, bool reset = false);
  // Back: true when the page may close now (the leave dialog may have saved).
  Task<bool> mayLeave();
  int fetches() const { return fetches_; }

  // ---- the details form
  void setTitle(const std::string& t);
  void setDescription(const std::string& t);
  void setSource(const std::string& t);
  void setZone(const std::string& key);
  void removeTag(const std::string& tag);
  // Commits the tag input's text; true when it ran (the input is then cleared).
  bool commitTags(const std::string& text);
  void setCopyright(const std::string& value);
  void chooseShop(const models::Merchant& m);
  void clearShop();
  void setShopCollab(bool collab);
  void setVisibility(const std::string& v);
  void setAllowDanmaku(bool on);
  void setAllowComments(bool on);
  void clearSchedule();
  Task<void> pickSchedule();
  CoverView cover() const;
  void chooseFrame(int64_t mediaId);
  Task<void> uploadCover();
  std::string copyrightHint() const;
  std::string scheduleSubtitle() const;
  std::string scheduleNote() const;

  // ---- save and submit
  std::vector<video::CreatorTag> tags() const;
  bool canDiscard() const;
  std::vector<CardLine> cardLines() const;
  std::optional<BottomBar> bottomBar() const;
  Task<bool> save(bool quiet = false);
  Task<void> submit();
  Task<void> discard();

  // A failure of an action: 409 and 422 re-read the upload; the message is shown.
  void onError(std::exception_ptr e);

 private:
  Task<void> guard(std::function<Task<void>()> action);
  Task<void> deleteCall(std::string vid, int64_t id);
  Task<void> discardCall(std::string vid);
  void onUploads();
  Task<void> settleFinished(std::vector<video::UploadRef> done);
  void schedulePoll();
  Task<void> loadZones();
  Task<void> lookupShopName(int64_t id);
  void toast(const std::string& text) const;
  void emit() { changed.emit(); }

  ApiClient& root_;
  UploadPageUi ui_;
  std::optional<std::string> vid_;
  std::optional<video::CreatorVideo> video_;
  std::optional<video::UploadForm> base_;
  video::UploadForm form_;
  bool busy_ = false;
  std::optional<std::string> loadError_;
  std::exception_ptr loadFailure_;
  std::vector<Zone> zones_;
  std::map<std::string, std::string> errors_;
  std::optional<std::vector<uint8_t>> coverBytes_;
  bool coverUploading_ = false;
  timer::Handle pollTimer_;
  bool refreshing_ = false, refreshAgain_ = false;
  // Callers of refresh() waiting for the next pass, and those of the pass running.
  std::vector<Completer<bool>> nextPass_;
  std::set<video::UploadRef> handledUploads_;
  sigc::connection uploadsConn_, eventsConn_;
  int fetches_ = 0;
  bool closed_ = false;
};

// The shop search of the picker: a 350 ms debounce and a generation that drops replies
// of older searches.
class ShopSearch : public ScreenState {
 public:
  static constexpr auto kDebounce = std::chrono::milliseconds(350);
  static constexpr size_t kMaxResults = 30;

  explicit ShopSearch(ApiClient& root) : root_(root) {}
  ~ShopSearch() override;

  void typed(const std::string& text);
  Task<void> search(std::string text);
  void close();

  const std::optional<std::vector<models::Merchant>>& results() const { return results_; }
  bool searching() const { return searching_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  ApiClient& root_;
  timer::Handle debounce_;
  std::optional<std::vector<models::Merchant>> results_;
  bool searching_ = false;
  std::optional<std::string> error_;
  uint64_t generation_ = 0;
};

}  // namespace upload_page
