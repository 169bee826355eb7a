// 标签和勋章: the signed-in user writes and removes tags, hides or shows them, and hides
// or shows each earned badge; every change redraws from the server's reply.
#pragma once

#include <memory>

#include "app/chat/pages/settings/tags_badges_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;

namespace tags_badges_page {

class TagsBadgesPage : public KvPageScaffold {
 public:
  explicit TagsBadgesPage(const PageContext& ctx);
  ~TagsBadgesPage() override;
  TagsBadgesState& state() { return *state_; }

 private:
  void redraw();
  void add();
  Gtk::Widget* tagsGroup();
  Gtk::Widget* badgesGroup();
  PageContext ctx_;
  std::shared_ptr<TagsBadgesState> state_;
  Gtk::Box* column_;
  KvField* input_;  // kept across redraws: its text stays while a change is sent
  IdleRedraw redraw_{[this] { redraw(); }};
};

// Pushes the page; ends when it closes.
Task<void> open(const PageContext& ctx);

}  // namespace tags_badges_page
