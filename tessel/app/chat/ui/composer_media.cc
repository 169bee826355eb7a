// The composer's attachments and hold-to-talk recording (the rest of ComposerState is in
// composer.cc): picked files read through GIO and GdkPixbuf, the open dialog through the
// file-selection plugin, the recorder's start, lock, cancel and send.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>

#include "app/chat/realtime.h"
#include "app/chat/store.h"
#include "app/chat/ui/composer.h"
#include "runtime/channel.h"
#include "runtime/text.h"

namespace composer {

namespace {

// Carries picked files and voice recordings to the callbacks in actions_. For files, the attach
// choice opens a dialog, the returned paths are described, turned into attachments and handed over
// as one list. Recording is spread over a press, moves and a release that share pressed_,
// recording_ and locked_: the press starts the recorder asynchronously, and the later events act
// on a recording once recording_ is set. Since the screen can change during any wait, the
// coroutines hold the state alive and test their flags again before going on.
constexpr const char* kFileSelector = "corvane/file_selector";

// "/tmp/a.png" gives "a.png"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Width and height of a picture in memory; 0 × 0 when it is no picture GdkPixbuf reads.
std::pair<int64_t, int64_t> decodedSize(const ApiClient::Bytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // A failed write closes the loader itself; a good one is closed here.
  const bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  std::pair<int64_t, int64_t> out{0, 0};
  if (GdkPixbuf* pic = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    // The pixbuf belongs to the loader, so its size has to be read before the loader is released
    // below.
    out = {gdk_pixbuf_get_width(pic), gdk_pixbuf_get_height(pic)};
  }
  g_object_unref(loader);
  return out;
}

// An unreadable file gives nullopt, which differs from an empty file's empty buffer.
std::optional<ApiClient::Bytes> readAll(const std::string& path) {
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) return std::nullopt;
  // Copied because GLib allocated the buffer and it must go back through g_free.
  ApiClient::Bytes out(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
  g_free(data);
  return out;
}

}  // namespace

// The label must match exactly; an unknown one gives an empty string, for which attach has no
// branch.
std::string tileResult(std::string_view tile) {
  static const std::pair<const char*, const char*> results[] = {
      {"相册", "gallery"}, {"拍视频", "record"}, {"文件", "file"}, {"位置", "location"},
      {"名片", "contact"}, {"投票", "poll"},     {"骰子", "dice"}};
  for (const auto& [label, result] : results) {
    if (tile == label) return result;
  }
  return "";
}

// Built on the first call and kept for the life of the program, so callers may hold the reference.
const std::vector<std::string>& diceFaces() {
  static const std::vector<std::string> faces{"🎲", "🎯", "🏀", "⚽", "🎳", "🎰"};
  return faces;
}

PickedFile describe(const std::string& path) {
  PickedFile out;
  out.path = path;
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  // When the query fails, the size stays 0 and the MIME type empty, and the path is still
  // returned.
  if (info) {
    out.size = int64_t(g_file_info_get_size(info));
    // The type string is owned by info, so it is used before info is released; the MIME string is
    // a new allocation and is freed here.
    if (const char* type = g_file_info_get_content_type(info)) {
      if (gchar* mime = g_content_type_get_mime_type(type)) {
        // GIO's guess for content it cannot name is no MIME type of the picker's.
        if (std::string_view(mime) != "application/octet-stream") out.mime = mime;
        g_free(mime);
      }
    }
    g_object_unref(info);
  }
  g_object_unref(file);
  return out;
}

chat::LocalAttachment mediaAttachment(const PickedFile& file, bool forceVideo) {
  chat::LocalAttachment a;
  a.path = file.path;
  a.name = nameOf(file.path);
  a.kind = pickedKind(file.path, file.mime, forceVideo);
  a.size = file.size;
  // The limit is inclusive: a photo of exactly 20971520 bytes is read, one byte more goes by path
  // alone. A size of 0 also passes, which lets a photo whose size query failed be read and
  // measured below.
  if (a.kind == "photo" && file.size <= kPreviewLimit) {
    if (auto bytes = readAll(file.path)) {
      if (a.size == 0) a.size = int64_t(bytes->size());
      // Must come before the move on the next line, which empties the buffer. Bytes that do not
      // decode are still kept, with 0 × 0 as their size.
      std::tie(a.width, a.height) = decodedSize(*bytes);
      a.bytes = std::move(bytes);
    }
  }
  return a;
}

// The MIME type is not looked at, so a picture sent this way is still of kind "file", with no
// preview bytes or dimensions.
chat::LocalAttachment fileAttachment(const PickedFile& file) {
  chat::LocalAttachment a;
  a.path = file.path;
  a.name = nameOf(file.path);
  a.kind = "file";
  a.size = file.size;
  return a;
}

nlohmann::json openArgs(bool media) {
  if (!media) return {{"title", "选择文件"}};
  // The extra pair of braces makes "filters" an array holding one object; the dialog gets a list
  // of filters, not a bare one.
  return {{"title", "选择图片或视频"},
          {"filters",
           {{{"name", "图片和视频"},
             {"patterns", {"*.jpg", "*.jpeg", "*.png", "*.webp", "*.gif", "*.bmp", "*.heic", "*.mp4", "*.mov",
                           "*.m4v", "*.webm", "*.mkv", "*.3gp"}},
             {"mimeTypes", {"image/*", "video/*"}}}}}};
}

// At dx 0 the hint is opaque, at -60 it is 0.5, and from -96 on it stays at 0.2, so it is still
// faintly visible at the -120 cancel threshold. A move to the right keeps it at 1.
double hintOpacity(double dx) { return std::clamp(dx / 120 + 1, 0.2, 1.0); }

}  // namespace composer

namespace chat {

// ---- attachments

Task<std::vector<composer::PickedFile>> ComposerState::openFiles(bool media) {
  std::vector<composer::PickedFile> out;
  // This coroutine takes no shared pointer of its own; attach, which awaits it, keeps the state
  // alive.
  channel::MethodChannel files(composer::kFileSelector, devices_);
  const nlohmann::json args = composer::openArgs(media);
  nlohmann::json picked;
  try {
    Task<nlohmann::json> open = files.invoke("openFiles", args);
    picked = co_await open;
  } catch (const channel::PlatformError& e) {
    // No dialog (or one already open): nothing is picked.
    g_debug("composer: open dialog: %s %s", e.code.c_str(), e.message.c_str());
    co_return out;
  }
  if (!picked.is_array()) co_return out;
  for (const auto& p : picked) {
    // Entries that are not strings or are empty are skipped; the rest keep the dialog's order.
    if (p.is_string() && !p.get<std::string>().empty()) out.push_back(composer::describe(p.get<std::string>()));
  }
  co_return out;
}

Task<void> ComposerState::attach(std::string choice) {
  // Held in the coroutine's frame so that the members are still valid after each wait, even if the
  // screen has let go of the state meanwhile.
  auto self = shared_from_this();
  if (!mounted() || disposed_) co_return;
  if (choice == "gallery") {
    Task<bool> asked = PermissionRationale::ensure(asker_, AppPermissionKind::photos);
    if (!co_await asked || !mounted()) co_return;
    Task<std::vector<composer::PickedFile>> open = openFiles(true);
    std::vector<composer::PickedFile> files = co_await open;
    if (files.empty() || !mounted()) co_return;
    Task<void> send = sendPicked(std::move(files));
    co_await send;
  } else if (choice == "file") {
    Task<std::vector<composer::PickedFile>> open = openFiles(false);
    std::vector<composer::PickedFile> files = co_await open;
    if (files.empty() || !mounted()) co_return;
    Task<void> send = sendFiles(std::move(files));
    // The branches below also test their callback, so a choice whose callback is unset does
    // nothing.
    co_await send;
  } else if (choice == "location" && actions_.sendLocation) {
    co_await actions_.sendLocation();
  } else if (choice == "contact" && actions_.sendContact) {
    co_await actions_.sendContact();
  } else if (choice == "poll" && actions_.sendPoll) {
    co_await actions_.sendPoll();
  }
}

Task<void> ComposerState::sendPicked(std::vector<composer::PickedFile> files, bool forceVideo) {
  auto self = shared_from_this();
  std::vector<LocalAttachment> list;
  // One after the other, in the order picked, before anything is sent.
  for (const auto& f : files) list.push_back(composer::mediaAttachment(f, forceVideo));
  if (!mounted() || disposed_ || list.empty()) co_return;
  // The caption is taken before the field is cleared, since clearing discards the text and its
  // entities. Clearing comes before the wait, so text typed while the files are being sent is not
  // lost.
  auto [caption, entities] = outgoing();
  controller_.clearAll();
  std::string text = text::toUtf8(caption);
  Task<void> send = actions_.sendAttachments(std::move(list), std::move(text), std::move(entities));
  co_await send;
}

Task<void> ComposerState::sendFiles(std::vector<composer::PickedFile> files) {
  auto self = shared_from_this();
  std::vector<LocalAttachment> list;
  for (const auto& f : files) list.push_back(composer::fileAttachment(f));
  if (list.empty()) co_return;
  // The empty caption leaves whatever is in the field for a later message.
  Task<void> send = actions_.sendAttachments(std::move(list), "", {});
  co_await send;
}

Task<void> ComposerState::sendDice(std::string emoji) {
  auto self = shared_from_this();
  if (!actions_.sendDice || disposed_) co_return;
  Task<void> send = actions_.sendDice(std::move(emoji));
  co_await send;
}

// ---- hold to talk

void ComposerState::micTapped() { say("按住说话,松开发送;上滑锁定,左滑取消"); }

Task<void> ComposerState::startRecording() {
  auto self = shared_from_this();
  // Set before the first wait, so that a release arriving while the recorder starts can clear it
  // and be noticed further down.
  pressed_ = true;
  if (!chat_->can("send_media")) {
    say("这里不能发语音");
    co_return;
  }
  if (!PermissionRationale::agreed()) {
    // The dialog interrupts the hold, so this press cannot turn into a recording, whatever the
    // answer.
    pressed_ = false;
    if (!mounted() || disposed_) co_return;
    Task<bool> asked = PermissionRationale::ensure(asker_, AppPermissionKind::microphone);
    if (co_await asked) say("按住说话,松开发送");  // the user presses again to record
    co_return;
  }
  if (!mounted() || disposed_) co_return;
  // No haptic impulse on the desktop.
  std::shared_ptr<VoiceRecorder> recorder = recorder_;
  bool started = false;
  try {
    Task<bool> start = recorder->start();
    started = co_await start;
  } catch (const std::exception&) {
    pressed_ = false;
    say("录不了音:系统里要装 pulseaudio-utils 和 ffmpeg");
    co_return;
  }
  if (!started) {
    say("没有麦克风权限,到系统设置里打开");
    co_return;
  }
  // The finger was lifted, or the screen went away, while start was pending. The recorder is
  // already running by now and has to be cancelled, or it would go on recording with no bar to
  // stop it.
  if (!pressed_ || !mounted() || disposed_) {
    Task<void> cancel = recorder->cancel();
    co_await cancel;
    say("按住不放才能录音");
    co_return;
  }
  if (ChatStore::instance().api) ChatStore::instance().realtime().typing(chat_->id, "record_voice");
  // Set only once the recorder runs; until then recordMoved ignores moves and recordReleased
  // merely clears pressed_.
  recording_ = true;
  locked_ = false;
  dx_ = dy_ = 0;
  changed.emit();
}

void ComposerState::recordMoved(double dx, double dy) {
  // Once locked, later moves are ignored, so sliding left no longer cancels.
  if (!recording_ || locked_) return;
  dx_ = dx;
  dy_ = dy;
  // Lock first: a slide left and up in one move locks, then cancels.
  if (dy < composer::kLockDy) locked_ = true;
  // Both thresholds are strict: dx of -120 keeps recording and -121 cancels, just as dy of -70
  // does not lock and -71 does.
  if (dx < composer::kCancelDx) detach(finishRecording(true));
  changed.emit();
}

void ComposerState::recordReleased() {
  pressed_ = false;
  // An unlocked recording is finished and sent on release, while a locked one runs on without the
  // finger.
  if (recording_ && !locked_) detach(finishRecording());
  else changed.emit();  // a locked bar's trailing button becomes 发送语音
}

Task<void> ComposerState::finishRecording(bool cancel) {
  auto self = shared_from_this();
  if (!recording_) co_return;
  // Cleared before the first wait, so a second call, such as a release following a cancelling
  // slide, finds nothing to finish and the recorder is not stopped twice.
  recording_ = false;
  locked_ = false;
  dx_ = dy_ = 0;
  changed.emit();
  // Takes back the "record_voice" notice sent at the start, whether the recording is then sent or
  // dropped.
  if (ChatStore::instance().api) ChatStore::instance().realtime().typing(chat_->id, "cancel");
  std::shared_ptr<VoiceRecorder> recorder = recorder_;
  if (cancel) {
    Task<void> stop = recorder->cancel();
    co_await stop;
    co_return;
  }
  Task<std::optional<LocalAttachment>> stop = recorder->stop();
  std::optional<LocalAttachment> voice = co_await stop;
  // No attachment from stop means there is nothing to send, so the user is told and the callback
  // is not reached.
  if (!voice) {
    say("录音太短了");
    co_return;
  }
  if (!actions_.sendVoice) co_return;
  Task<void> send = actions_.sendVoice(std::move(*voice));
  co_await send;
}

}  // namespace chat
