// "通话记录": the call history, newest first as the server gives it, with call-back and
// the private chat a row opens.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/chat/calls/calls_state.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;
namespace lazy_list {
class LazyList;
}

namespace chat {

class CallController;

class CallsPage : public KvPageScaffold {
 public:
  CallsPage(const PageContext& ctx, CallController& calls);
  ~CallsPage() override;
  CallsState& state() { return *state_; }
  // The call-back of one row: the rationale for its kind, then the call.
  Task<void> callBack(CallRow row);

 protected:
  bool on_key_press_event(GdkEventKey* e) override;

 private:
  void redraw();

  PageContext ctx_;
  CallController& calls_;
  std::shared_ptr<CallsState> state_;
  Gtk::Box& body_;
  lazy_list::LazyList* list_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  enum class Shown { none, spinner, error, empty, list } shown_ = Shown::none;
  LifeToken life_;
};

}  // namespace chat
