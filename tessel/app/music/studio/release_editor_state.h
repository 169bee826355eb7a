// What the release editor and the track edit page keep beside their widgets: the
// release as last loaded, the create form's choices, the busy and changed flags, the
// 5 s reload while a track transcodes, and every server step of the editor's actions
// (the dialogs before them are the pages'). Also the texts that are rules: a track row's
// subtitle, the main button's label, the size refusal, the credits fields. GTK-free.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/music/models.h"
#include "app/music/studio/music_uploads.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace music {

class MusicApi;

inline constexpr const char* kLanguages[] = {"国语", "粤语", "英语", "日语", "韩语", "纯音乐", "其他"};
inline constexpr const char* kAudioExtensions[] = {"mp3", "m4a", "aac", "flac", "wav", "ogg"};
struct CreditRole {
  const char* key;
  const char* label;
};
inline constexpr std::array<CreditRole, 4> kCreditRoles = {
    {{"lyricist", "作词"}, {"composer", "作曲"}, {"arranger", "编曲"}, {"producer", "制作人"}}};

// "单首最大 200MB,这个文件有 <MiB rounded>MB" above the limit, else none.
std::optional<std::string> audioSizeRefusal(int64_t bytes);
// The details dialog's title: the name cut at its last "." (a name whose only dot leads
// gives nothing).
std::string titleFromFileName(const std::string& name);
// A track row's second line: duration, transcode word, fail reason, declaration, "有歌词".
std::string trackSubtitle(const MTrack& t);
bool transcoding(const MTrack& t);
// The names of a credits field split at "、", "," and "/", trimmed, empty pieces dropped.
std::vector<std::string> splitCredits(std::string_view field);
// The appeal's check: at least 10 UTF-16 units after trimming.
std::optional<std::string> appealRefusal(std::string_view text);
// A role's names as the field shows them, joined with "、"; empty unless a list.
std::string creditField(const Json& credits, const std::string& role);

class ReleaseEditorState : public ScreenState {
 public:
  ReleaseEditorState(MusicApi& api, MusicUploads& uploads, std::optional<std::string> releaseId);

  std::optional<std::string> releaseId;
  std::optional<MRelease> release;
  std::exception_ptr loadError;
  bool busy = false;
  // Something changed: the opener reloads. Told to `onChanged` when it turns true.
  bool edited = false;
  std::string kind = "single", genre, language;
  std::vector<MGenre> genres;
  int loads = 0;  // successful loads, for the poll's tests

  // The page's voice: a toast, and the route's result as it now stands.
  std::function<void(const std::string&)> toast;
  std::function<void()> onChanged;

  MusicApi& api() const { return api_; }
  MusicUploads& uploads() const { return uploads_; }

  // Genres, then the release when there is an id.
  void start();
  Task<void> load();
  bool pollPending() const { return pollTimer_.active(); }

  // The new form: a rule's message or the failure is a toast.
  Task<void> create(std::string title, std::string description);

  std::vector<std::string> problems() const;
  bool editable() const { return release && release->editable(); }
  // The filled button's label ("" for none: a removed release).
  std::string actionLabel() const;
  // The outlined "申诉" in its place.
  bool appealButton() const;

  // The busy wrapper: busy while it runs, then a reload; a failure is a toast.
  Task<bool> call(std::function<Task<void>()> action);
  Task<bool> submit();
  Task<bool> cancelSubmit();
  Task<bool> withdraw();
  Task<bool> deleteTrack(std::string tid);
  Task<bool> editInfo(std::string title, std::string description);
  // Accepted appeals say so.
  Task<bool> appeal(std::string text);
  // Shown at once; a refusal is a toast and a reload.
  Task<void> reorder(int from, int to);
  // The picked image converted (1400 px, 88), uploaded, set as the cover.
  Task<void> changeCover(std::string path);
  // True when the release is gone (the page closes with true).
  Task<bool> deleteRelease();
  // Queues the file; the reload after it holds this state weakly.
  void addTrack(PickedAudio file, int64_t size, std::string declaration, std::string title);
  // The reload the queue calls: nothing once the page has closed.
  std::function<void()> reloader();
  void markChanged();

 private:
  void schedulePoll();
  void say(const std::string& text) const;
  void sayError(std::exception_ptr e) const;

  MusicApi& api_;
  MusicUploads& uploads_;
  timer::Handle pollTimer_;
};

class TrackEditState : public ScreenState {
 public:
  TrackEditState(MusicApi& api, MTrack track, bool editable);

  const MTrack track;
  const bool editable;
  std::string title, lyrics;
  std::array<std::string, 4> credits;  // by kCreditRoles
  bool isExplicit = false;
  std::string declaration;
  bool saving = false;
  std::optional<std::string> titleError;

  // The PATCH body, keys in order.
  Json body() const;
  // "转码失败:<reason>。删了重传一次。" for a failed track, else "".
  std::string failLine() const;
  // Validates, sends; true when saved (the page closes with true). A failure is thrown.
  Task<bool> save();

 private:
  Task<bool> send(Json body);
  MusicApi& api_;
};

}  // namespace music
