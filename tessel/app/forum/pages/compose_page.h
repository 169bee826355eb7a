// The full-screen composer of a new post, a reply, a quote or an edit: the origin above,
// a borderless text view that grows with its text, the suggestion, image, card and poll
// boxes under it, the toolbar with the counter, and the send button in the app bar. Every
// back request is refused and asked about instead.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/forum/pages/compose_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/result_slot.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvIconButton;
class KvLabel;
class KvTap;

namespace forum {

class ComposePage : public KvPageScaffold, public navigator::RouteAware {
 public:
  ComposePage(PageContext ctx, nav::ComposeArgs args, Returns<FPostPtr> result);
  ~ComposePage() override;

  ComposeState& state() { return *state_; }
  Gtk::TextView& textView() { return *view_; }
  Gtk::Button& sendButton() { return *send_; }
  // Runs the pending redraw now.
  void redrawNow();

  Task<bool> mayPop() override;
  void routePushed() override;
  void _pick(const ComposeSuggestion& s);
  Task<void> _pickPollDuration();
  Task<void> _pickReplyPolicy();

 private:
  ComposePage(PageContext ctx, nav::ComposeArgs args, Returns<FPostPtr> result, Gtk::Box* body, Gtk::Button* send,
              Gtk::Box* bar);
  ComposeUi ui();
  void _onText();
  void redraw();
  void fillSuggestions();
  void fillImages();
  void fillCard();
  void fillPoll();
  void fillToolbar();
  Gtk::Widget* originBox();
  Gtk::Widget* toolbar();

  LifeToken life_;
  PageContext ctx_;
  Returns<FPostPtr> result_;
  std::shared_ptr<ComposeState> state_;
  Gtk::Box& body_;
  Gtk::Button* send_ = nullptr;
  Gtk::TextView* view_ = nullptr;
  KvLabel* hint_ = nullptr;
  Gtk::Box *suggestBox_ = nullptr, *imageBox_ = nullptr, *cardBox_ = nullptr, *pollBox_ = nullptr;
  KvIconButton *imageButton_ = nullptr, *pollButton_ = nullptr;
  KvTap* policyButton_ = nullptr;
  KvLabel *policyLabel_ = nullptr, *counter_ = nullptr, *pollError_ = nullptr;
  Gtk::Button* pollDuration_ = nullptr;
  std::string imagesShown_, pollShown_, suggestionsShown_;
  bool settingText_ = false;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// The page as nav::openCompose pushes it.
Gtk::Widget* makeComposePage(const PageContext& ctx, nav::ComposeArgs args, Returns<FPostPtr> result);

}  // namespace forum
