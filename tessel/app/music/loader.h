// The loading frame of the music pages: a spinner, then the built content under a pull
// to refresh, or the failure view (pullable too) when nothing was ever loaded.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/music/loader_state.h"
#include "runtime/idle_redraw.h"
#include "shared/common/common.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_style.h"

namespace music {

template <class T>
class MLoader : public Gtk::Box {
 public:
  using State = MLoaderState<T>;
  // The builder gets the loaded value and the reload; its content is put in a scroller.
  using Builder = std::function<Gtk::Widget*(const T&, std::function<void()> reload)>;

  MLoader(std::function<Task<T>()> load, Builder builder, std::shared_ptr<State>* handle = nullptr)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
        state_(std::make_shared<State>(std::move(load))),
        builder_(std::move(builder)),
        redraw_([this] { draw(); }) {
    if (handle) *handle = state_;
    state_->changed.connect([this] { redraw_.schedule(); });
    draw();
    detach(state_->reload());
  }
  ~MLoader() override { state_->unmount(); }

  State& state() { return *state_; }

 private:
  void reload() { detach(state_->reload()); }

  void draw() {
    kvClear(*this);
    pull_ = nullptr;
    if (state_->loaded()) {
      auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroller->add(*builder_(*state_->value(), [this] { reload(); }));
      // The pull row goes above the scroller; the kept content shows the refresh.
      pull_ = Gtk::make_managed<KvPullRefresh>(*scroller, [this] {
        pull_->setRefreshing(false);
        reload();
      });
      pack_start(*pull_, false, false);
      pack_start(*scroller, true, true);
    } else if (state_->showsError()) {
      const ApiException e = *state_->error();
      Gtk::Widget* view = common::videoErrorView(std::make_exception_ptr(e), [this] { reload(); });
      std::shared_ptr<State> s = state_;
      pack_start(*Gtk::make_managed<KvRefreshableEmpty>([s] { return s->reload(); }, *view), true, true);
    } else {
      auto* spin = Gtk::make_managed<Gtk::Spinner>();
      spin->start();
      spin->set_halign(Gtk::ALIGN_CENTER);
      spin->set_valign(Gtk::ALIGN_CENTER);
      spin->set_size_request(28, 28);
      pack_start(*spin, true, true);
    }
    show_all();
  }

  std::shared_ptr<State> state_;
  Builder builder_;
  KvPullRefresh* pull_ = nullptr;
  IdleRedraw redraw_;
};

}  // namespace music
