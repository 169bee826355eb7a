// The poll composer page: question, 2 to 10 options, anonymous, multiple and quiz
// switches; "发送" closes it with the body, only while the draft has no problem.
#pragma once

#include <memory>
#include <optional>

#include "app/chat/models.h"
#include "app/chat/pages/pickers/poll_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
class KvLabel;

namespace pickers {

class PollComposerPage : public KvPageScaffold {
 public:
  PollComposerPage(const PageContext& ctx, bool allowPublic, std::shared_ptr<std::optional<chat::Json>> out);
  PollDraft& draft() { return draft_; }
  // Presses "发送" (tests and the bar's button): nothing while there is a problem.
  void send();

 private:
  PollComposerPage(const PageContext& ctx, bool allowPublic, std::shared_ptr<std::optional<chat::Json>> out,
                   Gtk::Button* send);
  PollComposerPage(const PageContext& ctx, bool allowPublic, std::shared_ptr<std::optional<chat::Json>> out,
                   Gtk::Button* send, Gtk::Widget* bar);
  void rebuild();  // options and switches
  void refresh();  // the bar, "发送" and the problem line
  PageContext ctx_;
  PollDraft draft_;
  std::shared_ptr<std::optional<chat::Json>> out_;
  Gtk::Widget* bar_;
  Gtk::Button* sendButton_;
  Gtk::Box* column_;
  Gtk::Box* options_;
  Gtk::Box* switches_;
  KvLabel* problem_;
  // Taps rebuild after their own handler returned (the row they sit in goes).
  IdleRedraw again_{[this] { rebuild(); }};
};

}  // namespace pickers
