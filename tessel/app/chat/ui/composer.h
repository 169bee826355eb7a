// The composer's state without GTK: the field's text and entities, sending (markdown,
// long texts in pieces, silent, edit, schedule), drafts on the server, Enter, typing
// notices, the replacement bar of a chat the user may not write in, and the mention and
// bot command suggestions. The view draws it and re-draws on `changed`.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"
#include "app/chat/ui/entity_controller.h"
#include "app/chat/ui/voice.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/start/permission_helper.h"

namespace kvembed {
class Messenger;
}

namespace composer {

// The longest message, in UTF-16 units.
inline constexpr size_t kMaxUnits = 4096;
// `text` cut into pieces of at most kMaxUnits units, none splitting a surrogate pair.
std::vector<std::u16string> splitPieces(const std::u16string& text);

// Where the "@" of a mention being typed before `cursor` stands, or none.
std::optional<size_t> mentionAnchor(std::u16string_view text, size_t cursor);
// "^https?://[^\s]+\.[^\s]+" on the URL the link dialog returned.
bool isLinkUrl(std::string_view url);

// A picked picture or video's kind: "video", "gif" or "photo", from the MIME type the
// picker gave ("" when none) and the file's name.
std::string pickedKind(std::string_view path, std::string_view mime, bool forceVideo = false);
// Photos up to 20 MiB are read, decoded for their size and kept as the preview.
inline constexpr int64_t kPreviewLimit = 20971520;
// The attach sheet's tiles in order: "相册", "文件" (with media rights), "位置", "名片",
// "投票" (polls allowed outside private chats, or saved messages), "骰子". Video from the
// camera is not offered on the desktop.
std::vector<std::string> attachTiles(const chat::ChatInfo& chat);
// What the sheet's tile hands back ("gallery", "file", "location", "contact", "poll", "dice").
std::string tileResult(std::string_view tile);
// The dice sheet's faces.
const std::vector<std::string>& diceFaces();

// A file the open dialog gave: the MIME type from GIO's content type ("" when none), the
// size from the file (0 when it cannot be read).
struct PickedFile {
  std::string path;
  std::string mime;
  int64_t size = 0;
};
PickedFile describe(const std::string& path);
// A picked picture or video as an attachment. A photo up to kPreviewLimit is read into
// the attachment (the outbox's preview) and decoded for its size (0 × 0 when it is no
// picture); everything else goes by path at 0 × 0.
chat::LocalAttachment mediaAttachment(const PickedFile& file, bool forceVideo = false);
// A picked file of any kind, by path.
chat::LocalAttachment fileAttachment(const PickedFile& file);
// The open dialog's arguments: pictures and videos only, or any file.
nlohmann::json openArgs(bool media);

// Hold to talk: the slide up that locks and the slide left that cancels, in pixels.
inline constexpr double kLockDy = -70;
inline constexpr double kCancelDx = -120;
// The recording bar's dot follows the level; the hint fades as the finger moves left.
inline double dotDiameter(double level) { return level * 10 + 12; }
double hintOpacity(double dx);

}  // namespace composer

namespace chat {

// A key event as the field's handler sees it (the view's translation of GDK's).
struct ComposerKey {
  bool press = true;   // false: a release
  bool enter = false;  // Return or the keypad's Enter
  bool shift = false;
};

// What stands in place of the bar when the user may not write.
enum class BlockedBar { none, mute, unmute, silenced, join, subscribe };

// The first element of the input row.
struct MenuButton {
  enum class Kind { none, miniApp, commands } kind = Kind::none;
  std::string label;  // the mini-app button's text
  BotInfo bot;
};

using BotCommandPair = std::pair<BotInfo, BotCommand>;

class ComposerState : public ScreenState {
 public:
  // `devices`: a messenger of the caller's for the recorder and the open dialog (tests).
  static std::shared_ptr<ComposerState> create(ChatPtr chat, std::vector<BotInfo> bots, ComposerActions actions,
                                               kvembed::Messenger* devices = nullptr);
  ~ComposerState() override;

  // Restores the draft, then follows the field.
  void init();
  // Saves the draft at once and stops the timers; the state then stays quiet.
  void dispose();

  // ---- inputs the screen passes on every rebuild
  void setChat(ChatPtr chat);
  void setTargets(MessagePtr replyTo, MessagePtr editing);
  void setBots(std::vector<BotInfo> bots);
  const ChatInfo& chat() const { return *chat_; }
  const MessagePtr& replyTo() const { return replyTo_; }
  const MessagePtr& editing() const { return editing_; }

  EntityTextController& controller() { return controller_; }
  const EntityTextController& controller() const { return controller_; }

  // ---- editing from the panel
  // Replaces the selection (or appends at the end) with `s`, cursor after it.
  void insert(std::u16string_view s);
  // Removes the user-perceived character before the cursor.
  void backspace();

  // ---- sending
  void sendSticker(StickerItem sticker);
  std::pair<std::u16string, std::vector<MsgEntity>> outgoing() const;
  Task<void> send(bool silent = false);
  bool offersSendMenu() const;
  // The send menu's "schedule": the text goes to the screen, then the field empties.
  Task<void> schedule();
  void saveDraftNow();
  const std::string& lastDraft() const { return lastDraft_; }

  // ---- keys and the input method
  // True when the event was taken (the field then inserts nothing).
  bool onKey(const ComposerKey& key);
  // The input method holds an uncommitted composition (kept outside the buffer).
  void setPreedit(bool active) { preedit_ = active; }

  // ---- the bar
  bool blank() const;
  bool showsSend() const { return !blank() || editing_; }
  bool showsAttach() const { return blank() && !editing_; }
  std::string hint() const { return chat_->isChannel() ? "发布到频道" : "发消息"; }
  // The context bar's title and preview; empty when neither replying nor editing.
  std::string contextTitle() const;
  std::string contextPreview() const;
  // The close button of the context bar.
  void closeContext();
  std::function<void()> onCancelReply, onCancelEdit;

  // ---- the replacement bar
  BlockedBar blocked() const;
  // The mute toggle of a channel: sends the change, stores the returned chat.
  Task<void> toggleMute();
  // Joins the public chat, then re-reads it; an error's message goes to `toast`.
  Task<void> join();

  // ---- the panel and back navigation
  bool panelOpen() const { return panelOpen_; }
  void togglePanel();
  void fieldTapped();
  // The screen's back action: true when the composer took it (a recording is cancelled,
  // else the panel closes).
  bool backGuard();

  // ---- attachments
  // How the rationale dialogs are put up over the screen (the view's; tests script it).
  void setAsker(PermissionRationale::Asker asker) { asker_ = std::move(asker); }
  // Carries out the attach sheet's choice; "dice" has its own sheet, then sendDice.
  Task<void> attach(std::string choice);
  // Picked pictures and videos, sent with the field's text as their caption.
  Task<void> sendPicked(std::vector<composer::PickedFile> files, bool forceVideo = false);
  // Picked files of any kind; the field keeps its text.
  Task<void> sendFiles(std::vector<composer::PickedFile> files);
  Task<void> sendDice(std::string emoji);

  // ---- hold to talk
  void micTapped();
  Task<void> startRecording();
  // The finger moved by (dx, dy) from where the long press began.
  void recordMoved(double dx, double dy);
  // The finger was lifted.
  void recordReleased();
  Task<void> finishRecording(bool cancel = false);
  bool recording() const { return recording_; }
  bool locked() const { return locked_; }
  bool pressed() const { return pressed_; }
  double dragX() const { return dx_; }
  VoiceRecorder& recorder() { return *recorder_; }

  // ---- mentions
  const std::vector<Json>& mentions() const { return mentions_; }
  int64_t mentionAnchorAt() const { return anchor_; }
  // By value: the member usually comes from the suggestions, which picking clears.
  void pickMention(Json member);

  // ---- bot commands
  std::vector<BotCommandPair> allCommands() const;
  const std::vector<BotCommandPair>& commands() const { return commands_; }
  bool namesBots() const { return bots_.size() > 1; }
  MenuButton menuButton() const;
  Task<void> sendCommand(BotInfo bot, BotCommand command);

  // A 2-second note for the user; a focus request for the field; the panel's focus move.
  sigc::signal<void(std::string text, int seconds)> toast;
  sigc::signal<void()> wantsFocus;
  sigc::signal<void()> dropsFocus;

 protected:
  ComposerState(ChatPtr chat, std::vector<BotInfo> bots, ComposerActions actions, kvembed::Messenger* devices);

 private:
  void onChanged();
  void detectMention();
  void detectCommand();
  void clearMentions();
  void restartDraftTimer();
  void clearServerDraft();
  Task<void> lookup(std::string query, uint64_t generation);
  Task<std::vector<composer::PickedFile>> openFiles(bool media);
  void say(const std::string& text) {
    if (mounted() && !disposed_) toast.emit(text, 2);
  }

  ChatPtr chat_;
  std::vector<BotInfo> bots_;
  ComposerActions actions_;
  MessagePtr replyTo_, editing_;
  EntityTextController controller_;
  sigc::connection listening_;
  bool disposed_ = false;
  bool preedit_ = false;
  bool enterDown_ = false;
  bool panelOpen_ = false;
  timer::Handle draftTimer_;
  std::string lastDraft_;
  std::vector<Json> mentions_;
  int64_t anchor_ = -1;
  timer::Handle lookupTimer_;
  uint64_t lookupGeneration_ = 0;
  std::vector<BotCommandPair> commands_;
  kvembed::Messenger* devices_ = nullptr;
  std::shared_ptr<VoiceRecorder> recorder_;
  PermissionRationale::Asker asker_;
  bool recording_ = false, locked_ = false, pressed_ = false;
  double dx_ = 0, dy_ = 0;
};

}  // namespace chat
