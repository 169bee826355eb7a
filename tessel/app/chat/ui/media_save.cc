#include "app/chat/ui/media_save.h"

#include "app/chat/api.h"
#include "app/chat/downloads.h"
#include "app/chat/store.h"
#include "app/chat/ui/media_save_io.h"
#include "app/chat/ui/media_views.h"
#include "runtime/overlay.h"
#include "shared/models/chat_lenient.h"

namespace media_save {
namespace {

// The page's overlay: snackbars outlive the page, so the host holds only the overlay.
class OverlayHost : public media_save_io::Host {
 public:
  explicit OverlayHost(overlay::Host& o) : overlay_(&o) {}
  void message(const std::string& text, int ms) override {
    overlay::SnackOptions o;
    o.duration = overlay::Ms(ms);
    overlay_->showSnackbar(text, o);
  }
  std::unique_ptr<media_save_io::ProgressSnack> progress(const std::string& text, int ms) override {
    overlay::SnackOptions o;
    o.duration = overlay::Ms(ms);
    return std::make_unique<Progress>(*overlay_, overlay_->showSnackbar(text, o));
  }

 private:
  class Progress : public media_save_io::ProgressSnack {
   public:
    Progress(overlay::Host& o, uint64_t id) : overlay_(&o), id_(id) {}
    ~Progress() override { close(); }
    void setText(const std::string& text) override { overlay_->setSnackbarText(id_, text); }
    void close() override {
      if (id_ != 0) overlay_->closeSnackbar(std::exchange(id_, 0));
    }

   private:
    overlay::Host* overlay_;
    uint64_t id_;
  };
  overlay::Host* overlay_;
};

}  // namespace

ChatMeta metaOf(int64_t chatId) {
  const chat::ChatPtr* held = chat::ChatStore::instance().chats.find(chatId);
  return ChatMeta{.chatId = chatId, .chatTitle = held && *held ? (*held)->title : ""};
}

namespace {

bool unprotected(const chat::ChatInfo& c) { return chat::lenient::at(c.settings, "protected") != true; }

// A chat the store does not hold is asked for: until its settings are known, nothing of it
// is kept.
Task<bool> savingAllowedNow(int64_t chatId) {
  if (const chat::ChatPtr* held = chat::ChatStore::instance().chats.find(chatId); held && *held)
    co_return unprotected(**held);
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (chatId == 0 || !api) co_return false;
  try {
    chat::ChatPtr fetched = co_await api->chat(chatId);
    co_return fetched && unprotected(*fetched);
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace

bool savingAllowed(int64_t chatId) {
  const chat::ChatPtr* held = chat::ChatStore::instance().chats.find(chatId);
  return held && *held && unprotected(**held);
}

Task<void> openChatFile(PageContext ctx, WeakGuard page, chat::MediaInfo media, ChatMeta meta) {
  Task<void> run = _run(ctx, page, std::move(media), std::move(meta), true);
  co_await run;
}

Task<void> saveChatMedia(PageContext ctx, WeakGuard page, chat::MediaInfo media, ChatMeta meta) {
  Task<void> run = _run(ctx, page, std::move(media), std::move(meta), false);
  co_await run;
}

Task<void> _run(PageContext ctx, WeakGuard page, chat::MediaInfo media, ChatMeta meta, bool open) {
  auto host = std::make_shared<OverlayHost>(ctx.overlay());
  Task<std::optional<media_views::ResolvedMedia>> resolving = media_views::resolveMediaNow(media);
  std::optional<media_views::ResolvedMedia> resolved = co_await resolving;
  if (!resolved) {
    host->message("没拿到文件地址,检查一下网络再试", media_save_io::kMessageMs);
    co_return;
  }
  if (!page) co_return;
  const std::string url = media_save_io::downloadUrl(resolved->url);
  Task<bool> asking = savingAllowedNow(meta.chatId);
  const bool allowSave = co_await asking;
  if (!page) co_return;
  Task<std::optional<std::string>> fetch = media_save_io::fetchThen(host, url, media, open, allowSave);
  std::optional<std::string> path = co_await fetch;
  if (!path) co_return;
  Task<void> record = chat::Downloads::instance().record(media, meta.chatId, meta.chatTitle, *path);
  co_await record;
}

}  // namespace media_save
