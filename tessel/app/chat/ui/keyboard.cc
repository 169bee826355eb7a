#include "app/chat/ui/keyboard.h"

#include "app/chat/ui/plate.h"
#include "shared/kit/kv_style.h"

namespace chat {

struct InlineKeyboard::State {
  row_rules::KeyboardBusy busy;
  InlineKeyboard* view = nullptr;
};

InlineKeyboard::InlineKeyboard(row_rules::KeyboardRows rows, Press onPress)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::make_shared<State>()), rows_(std::move(rows)),
      onPress_(std::move(onPress)) {
  state_->view = this;
  get_style_context()->add_class("kv-inline-keyboard");
  set_margin_top(2);
  for (size_t r = 0; r < rows_.size(); ++r) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    line->set_homogeneous(true);
    buttons_.emplace_back();
    for (size_t i = 0; i < rows_[r].size(); ++i) {
      auto* tile = Gtk::make_managed<Plate>(Gtk::ORIENTATION_VERTICAL, [](const KvColors& p) { return p.surface; }, 8);
      tile->setBorder([](const KvColors& p) { return p.hairline; });
      auto* tap = Gtk::make_managed<KvTap>([this, r, i] { press(r, i); });
      tap->get_style_context()->add_class("kv-r8");
      tap->get_style_context()->add_class("kv-keyboard-button");
      tap->set_size_request(-1, 36);
      tile->pack_start(*tap);
      tile->set_margin_start(2);
      tile->set_margin_end(2);
      tile->set_margin_top(2);
      tile->set_margin_bottom(2);
      line->pack_start(*tile);
      buttons_.back().push_back(tap);
    }
    pack_start(*line, Gtk::PACK_SHRINK);
  }
  redraw();
  show_all();
}

InlineKeyboard::~InlineKeyboard() { state_->view = nullptr; }

void InlineKeyboard::redraw() {
  for (size_t r = 0; r < rows_.size(); ++r) {
    for (size_t i = 0; i < rows_[r].size(); ++i) {
      auto* tap = static_cast<KvTap*>(buttons_[r][i]);
      const auto& b = rows_[r][i];
      if (auto* old = tap->get_child()) {
        tap->remove();
        delete old;
      }
      auto* over = Gtk::make_managed<Gtk::Overlay>();
      if (state_->busy.isBusy(r, i)) {
        auto* spin = Gtk::make_managed<Gtk::Spinner>();
        spin->set_size_request(16, 16);
        spin->set_halign(Gtk::ALIGN_CENTER);
        spin->set_valign(Gtk::ALIGN_CENTER);
        spin->get_style_context()->add_class("kv-c-blue");
        spin->start();
        over->add(*spin);
      } else {
        auto* label = Gtk::make_managed<KvLabel>(b.text, brand::kvSans(13, {KvRole::blue, 600}));
        label->oneLine();
        label->align(0.5f);
        label->set_margin_start(12);
        label->set_margin_end(12);
        over->add(*label);
      }
      if (b.mark != row_rules::Button::Mark::none) {
        auto* mark = Gtk::make_managed<KvIcon>(b.mark == row_rules::Button::Mark::link ? "north_east" : "apps", 11,
                                              KvRole::tertiary);
        mark->set_halign(Gtk::ALIGN_END);
        mark->set_valign(Gtk::ALIGN_START);
        mark->set_margin_top(4);
        mark->set_margin_end(4);
        over->add_overlay(*mark);
      }
      tap->add(*over);
      tap->show_all();
    }
  }
}

std::optional<std::pair<size_t, size_t>> InlineKeyboard::busy() const { return state_->busy.busy(); }

Gtk::Widget* InlineKeyboard::button(size_t row, size_t index) const { return buttons_.at(row).at(index); }

void InlineKeyboard::press(size_t row, size_t index) {
  if (row >= rows_.size() || index >= rows_[row].size()) return;
  detach(run(state_, row, index, rows_[row][index].data, onPress_));
}

Task<void> InlineKeyboard::run(std::weak_ptr<State> weak, size_t row, size_t index, Json button, Press onPress) {
  {
    auto s = weak.lock();
    if (!s || !s->busy.begin(row, index)) co_return;
    if (s->view != nullptr) s->view->redraw();
  }
  std::exception_ptr failure;
  try {
    if (onPress) {
      Task<void> pending = onPress(std::move(button));
      co_await pending;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The keyboard may be gone: then nothing more happens.
  if (auto s = weak.lock()) {
    s->busy.end();
    if (s->view != nullptr) s->view->redraw();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace chat
