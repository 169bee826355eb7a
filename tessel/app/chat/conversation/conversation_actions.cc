/*
 * Wires the page state's hooks to a MessageActions object, which sees the page through the
 * PageScreen adapter. Attached owns the pair and is handed back as an untyped shared_ptr. The
 * hooks hold only weak pointers, so they do not prolong the life of the actions and do nothing
 * once those are gone.
 */
#include "app/chat/conversation/conversation_actions.h"

#include "app/chat/chat_actions/message_actions.h"
#include "app/chat/conversation/conversation_page.h"

namespace chat {

namespace {

// The page as the actions see it.
class PageScreen : public ActionScreen {
 public:
  // Holds the state itself, so screenMounted() can be answered without going through the page.
  explicit PageScreen(ChatPage& page) : page_(page), state_(page.state().shared_from_this()) {}

  int64_t screenChatId() const override { return page_.chatId(); }
  bool screenMounted() const override { return state_->mounted(); }
  const PageContext& screenContext() override { return page_.context(); }
  bool& selectingFlag() override { return page_.state().selecting; }
  std::vector<std::string>& selectedKeys() override { return page_.state().selected; }
  void selectionChanged() override { page_.state().refresh(); }
  void setReplyTo(MessagePtr m) override { page_.state().setReplyTo(std::move(m)); }
  void setEditing(MessagePtr m) override { page_.state().setEditing(std::move(m)); }
  void toast(const std::string& text) override { page_.state().toast(text); }
  Task<void> loadPins() override { co_await page_.state().loadPins(); }

 private:
  ChatPage& page_;
  std::shared_ptr<ScreenState> state_;
};

// The declaration order matters: screen is built first because create() takes it, and is destroyed
// last. unmount() runs in the destructor body, while the screen still exists.
struct Attached {
  explicit Attached(ChatPage& page) : screen(page), actions(MessageActions::create(screen)) {}
  ~Attached() { actions->unmount(); }
  PageScreen screen;
  std::shared_ptr<MessageActions> actions;
};

}  // namespace

std::shared_ptr<void> attachMessageActions(ChatPage& page) {
  auto held = std::make_shared<Attached>(page);
  std::weak_ptr<MessageActions> weak = held->actions;
  auto& hooks = page.state().hooks;
  hooks.longPress = [weak](MessagePtr m) {
    if (auto a = weak.lock()) detach(a->longPress(std::move(m)));
  };
  hooks.toggleSelect = [weak](MessagePtr m) {
    if (auto a = weak.lock()) a->toggleSelect(*m);
  };
  hooks.react = [weak](MessagePtr m, const std::string& emoji) {
    if (auto a = weak.lock()) detach(a->react(std::move(m), emoji));
  };
  hooks.retryMenu = [weak](MessagePtr m) {
    if (auto a = weak.lock()) detach(a->retryMenu(std::move(m)));
  };
  hooks.onMarkup = [weak](MessagePtr m, Json button) -> Task<void> {
    // The local pointer lives in the coroutine frame and keeps the actions alive across the
    // co_await. The caller can wait for this hook, unlike those that detach their task.
    auto a = weak.lock();
    if (a) co_await a->onMarkup(std::move(m), std::move(button));
  };
  hooks.forward = [weak](std::vector<MessagePtr> messages) {
    if (auto a = weak.lock()) detach(a->forward(std::move(messages)));
  };
  hooks.remove = [weak](std::vector<MessagePtr> messages) {
    if (auto a = weak.lock()) detach(a->deleteMessages(std::move(messages)));
  };
  hooks.openUrl = [weak](const std::string& url) {
    if (auto a = weak.lock()) detach(a->openUrl(url));
  };
  return held;
}

}  // namespace chat
