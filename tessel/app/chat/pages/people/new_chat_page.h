// 新建群组 / 新建频道: a name, an optional description and photo; the members picked before
// are added by the server, then the new conversation opens in the page's place.
#pragma once

#include <memory>

#include "app/chat/pages/people/new_chat_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
class KvTextArea;

namespace new_chat_page {

class NewChatPage : public KvPageScaffold {
 public:
  NewChatPage(const PageContext& ctx, std::string type, std::vector<int64_t> memberIds);
  ~NewChatPage() override;
  NewChatState& state() { return *state_; }
  KvField& titleField() { return *title_; }
  KvTextArea& aboutField() { return *about_; }
  // "创建".
  void create();
  // The photo control's tap: pick, then upload.
  void pickPhoto();

 private:
  NewChatPage(const PageContext& ctx, std::shared_ptr<NewChatState> state, Gtk::Widget* createButton);
  void redraw();
  PageContext ctx_;
  std::shared_ptr<NewChatState> state_;
  Gtk::Widget* create_;
  Gtk::Box* photoSlot_;
  KvField* title_;
  KvTextArea* about_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> open(const PageContext& ctx, std::string type, std::vector<int64_t> memberIds);

}  // namespace new_chat_page
