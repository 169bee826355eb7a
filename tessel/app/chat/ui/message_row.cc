/*
 * Builds one row of the message list, either a centred service chip or a bubble with optional
 * check mark, avatar slot, swipe-to-reply wrapper and inline keyboard. The constructor picks the
 * branch once; afterwards a bubble row is changed in place through its run position, its width and
 * its highlight, while service rows ignore the highlight and have no bubble to adjust. Drags and
 * smooth scrolls both feed one swipe state, which moves the bubble and decides at the end whether
 * to reply. The row is built before it has a window, so the bubble starts with a maximum for an
 * assumed width and is corrected after allocation.
 */
#include "app/chat/ui/message_row.h"

#include <cmath>

#include "app/chat/store.h"
#include "shared/kit/chat_avatar.h"
#include "app/chat/ui/bubble.h"
#include "app/chat/ui/format.h"
#include "shared/kit/gestures.h"
#include "app/chat/ui/keyboard.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"

namespace chat {
namespace {

constexpr double kDefaultWidth = 1280;
// Touchpad scroll deltas are small units; a finger's swipe moves about this many px per unit.
constexpr double kScrollPx = 10;

// While a widget is not yet inside a window, its toplevel is not a Gtk::Window and the default of
// 1280 is returned. That is the case for a row under construction; on_size_allocate later compares
// with the real width.
double windowWidthOf(const Gtk::Widget& w) {
  if (const auto* top = dynamic_cast<const Gtk::Window*>(w.get_toplevel()); top && top->get_realized())
    return top->get_allocated_width();
  return kDefaultWidth;
}

}  // namespace

SwipeToReply::SwipeToReply(std::function<void()> onReply, Bubble& bubble) : onReply_(std::move(onReply)), bubble_(bubble) {
  set_visible_window(false);
  get_style_context()->add_class("kv-swipe");
  add(bubble_);
  // The same 80 px that on_size_allocate adds to the clip on the left; the two must change
  // together, or a fully shifted bubble is cut off.
  bubble_.allowShift(80);
  add_events(Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  // The capture phase lets the drag see the press before the widgets inside the bubble do. It
  // stays unclaimed until the movement proves horizontal, so ordinary clicks still reach them.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double, double) {
    lastX_ = 0;
    horizontal_ = false;
  });
  drag_->signal_drag_update().connect([this](double x, double y) {
    // Horizontal drags only; vertical ones stay the list's.
    if (!horizontal_) {
      // An offset of (12, 5) starts the swipe; (6, 0) is too short and (12, 12) is not mainly
      // horizontal. Once claimed, the drag stays a swipe whatever its later direction.
      if (std::abs(x) < 8 || std::abs(x) <= std::abs(y)) return;
      horizontal_ = true;
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      lastX_ = 0;
    }
    // GTK reports the offset from the start of the drag, while dragBy takes increments. Because
    // lastX_ is 0 at the claim, the first step includes the distance covered before it: offsets
    // -12 and then -20 give steps of -12 and -8.
    dragBy(x - lastX_);
    lastX_ = x;
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (horizontal_) dragEnd();
    horizontal_ = false;
  });
  // Connected ahead of the default handler, so a horizontal scroll can be consumed here before it
  // goes on to the list.
  signal_scroll_event().connect(sigc::mem_fun(*this, &SwipeToReply::onScroll), false);
}

// Room for the shifted bubble on the left and the reply arrow on the right.
void SwipeToReply::on_size_allocate(Gtk::Allocation& a) {
  // The base call comes first because allocating also sets the clip that is then widened.
  Gtk::EventBox::on_size_allocate(a);
  widenClip(*this, 80, 40);
}

bool SwipeToReply::onScroll(GdkEventScroll* e) {
  if (e->direction != GDK_SCROLL_SMOOTH) return false;
  if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e))) {
    if (swipe_.dx() != 0) dragEnd();
    return swipe_.dx() != 0;
  }
  // Mainly vertical scrolling is left to the list, but only while the bubble is at rest; once it
  // is displaced, each further scroll event belongs to the swipe.
  if (std::abs(e->delta_x) <= std::abs(e->delta_y) && swipe_.dx() == 0) return false;
  // The sign is turned because scrolling right moves content left: a delta of 3 becomes a step of
  // -30 px.
  dragBy(-e->delta_x * kScrollPx);
  return true;
}

void SwipeToReply::dragBy(double dx) {
  swipe_.update(dx);
  // The bubble follows the swipe state's own offset, not the raw step, so drag, scroll and arrow
  // agree on one value.
  bubble_.setShift(swipe_.dx());
  queue_draw();
}

void SwipeToReply::dragEnd() {
  // The outcome is taken from the state as the gesture ends, and the bubble is put back before the
  // callback runs.
  const bool reply = swipe_.end();
  bubble_.setShift(0);
  queue_draw();
  if (reply && onReply_) onReply_();
}

bool SwipeToReply::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::EventBox::on_draw(cr);
  if (!swipe_.arrowShown()) return false;
  const KvColors& p = kv_style::paletteOf(*this);
  // The icon font draws the word "reply" as a single glyph through a ligature. The absolute size
  // keeps it at 20 px regardless of the font resolution.
  auto layout = create_pango_layout("reply");
  Pango::FontDescription font("Material Icons 20");
  font.set_absolute_size(20 * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  // The arrow lies outside the allocation: in a widget 300 wide, a 20 px glyph spans 314 to 334.
  // That fits the 40 px of extra clip on the right, which the enclosing row must grant too.
  const double right = get_allocated_width() + 34;
  brand_paint::setColor(cr->cobj(), swipe_.armed() ? p.accent : p.tertiary, swipe_.arrowOpacity());
  cr->move_to(right - w, (get_allocated_height() - h) / 2.0);
  layout->show_in_cairo_context(cr);
  return false;
}

MessageRow::MessageRow(MessagePtr message, ChatPtr chat, int64_t myId, BubbleActions actions, Album album, RunPos pos,
                       bool selecting, bool selected, bool highlighted)
    : m_(std::move(message)), chat_(std::move(chat)), myId_(myId), actions_(std::move(actions)),
      album_(std::move(album)), pos_(pos), selecting_(selecting), selected_(selected), highlighted_(highlighted) {
  set_visible_window(false);
  get_style_context()->add_class("kv-message-row");
  if (m_->isService()) {
    buildService();
  } else {
    build();
  }
  show_all();
}

// The motion setting outlives the row and its handler captures this, so the connection has to go
// with the row.
MessageRow::~MessageRow() { motionConn_.disconnect(); }

void MessageRow::buildService() {
  // A message without a sender never counts as the user's own, and its actor falls back to the
  // given word.
  const bool own = m_->sender && m_->sender->id == myId_;
  const std::string actor = own ? "你" : ChatStore::instance().nameOf(m_->sender, "有人");
  auto* chip = Gtk::make_managed<Plate>(Gtk::ORIENTATION_HORIZONTAL,
                                        [](const KvColors& p) { return p.ink.withAlpha(0.08); }, 12);
  chip->get_style_context()->add_class("kv-service-chip");
  auto* text = Gtk::make_managed<KvLabel>(format::serviceText(*m_, actor, chat_->isChannel(), myId_),
                                          brand::kvSans(12, {KvRole::secondary}));
  text->align(0.5f);
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->set_margin_start(10);
  text->set_margin_end(10);
  text->set_margin_top(3);
  text->set_margin_bottom(3);
  chip->pack_start(*text);
  chip->set_halign(Gtk::ALIGN_CENTER);
  chip->set_margin_start(32);
  chip->set_margin_end(32);
  chip->set_margin_top(6);
  chip->set_margin_bottom(6);
  add(*chip);
}

void MessageRow::build() {
  mine_ = row_rules::mine(*m_, myId_);
  const auto run = row_rules::runLayout(*chat_, mine_, pos_);
  const double maxWidth = row_rules::bubbleMaxWidth(windowWidthOf(*this));
  MessagePtr m = m_;
  const BubbleActions& a = actions_;

  auto* line = line_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_margin_start(8);
  line->set_margin_end(8);
  line->set_margin_top(run.top);
  line->set_margin_bottom(run.bottom);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  content->set_halign(mine_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  if (selecting_) {
    auto* check = Gtk::make_managed<KvIcon>(selected_ ? "check_circle" : "radio_button_unchecked", 22,
                                            selected_ ? KvRole::accent : KvRole::tertiary);
    check->get_style_context()->add_class(selected_ ? "kv-selected" : "kv-unselected");
    check->set_valign(Gtk::ALIGN_END);
    check->set_margin_end(6);
    check->set_margin_bottom(6);
    content->pack_start(*check, Gtk::PACK_SHRINK);
  }
  if (run.avatarSlot) {
    auto* slot = slot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // The slot keeps its width even without an avatar, so all bubbles of a run line up. The 32 px
    // avatar sits at its start, which leaves 6 px before the bubble.
    slot->set_size_request(38, -1);
    slot->get_style_context()->add_class("kv-avatar-slot");
    if (run.avatar) slot->pack_end(*avatar(), Gtk::PACK_SHRINK);
    content->pack_start(*slot, Gtk::PACK_SHRINK);
  }
  bubble_ = Gtk::make_managed<Bubble>(m_, chat_, mine_, album_, maxWidth, actions_, run.showName, run.tail);
  Gtk::Widget* front = bubble_;
  if (row_rules::swipeable(*m_, selecting_)) {
    // The callbacks are copied into the closures together with the message, so they do not reach
    // back into the row's members.
    auto reply = a.reply;
    swipe_ = Gtk::make_managed<SwipeToReply>([reply, m] {
      if (reply) reply(m);
    }, *bubble_);
    front = swipe_;
  }
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column_->set_valign(Gtk::ALIGN_END);
  column_->pack_start(*front, Gtk::PACK_SHRINK);
  if (auto rows = row_rules::keyboardRows(m_->markup); !rows.empty()) {
    // Bubble and keyboard stretch to the wider of the two.
    bubble_->set_halign(Gtk::ALIGN_FILL);
    auto onMarkup = a.onMarkup;
    keyboard_ = Gtk::make_managed<InlineKeyboard>(std::move(rows), [onMarkup, m](Json button) -> Task<void> {
      if (onMarkup) co_await onMarkup(m, std::move(button));
    });
    column_->pack_start(*keyboard_, Gtk::PACK_SHRINK);
  }
  content->pack_start(*column_, Gtk::PACK_SHRINK);
  line->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  add(*line);

  // A long press anywhere; while selecting, the row takes every tap before anything
  // inside it sees the press.
  auto longPress = a.longPress;
  // Shared by the long press and the tap: a press clears it, a long press sets it, and the release
  // toggles only if it is still clear. Without it, holding a row while selecting would also toggle
  // it on release.
  auto held = std::make_shared<bool>(false);
  auto hold = gestures::onLongPress(*this, [longPress, m, held] {
    *held = true;
    if (longPress) longPress(m);
  });
  set_can_focus(true);
  if (selecting_) {
    set_above_child(true);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    tap_ = Gtk::GestureMultiPress::create(*this);
    tap_->set_button(GDK_BUTTON_PRIMARY);
    tap_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    // Grouped gestures share their sequence state. Otherwise claiming the press for the tap would
    // deny it to the long press.
    tap_->group(hold);
    tap_->signal_pressed().connect([this, held](int, double, double) {
      *held = false;
      tap_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    });
    auto toggle = a.toggleSelect;
    tap_->signal_released().connect([toggle, m, held](int, double, double) {
      if (!*held && toggle) toggle(m);
    });
  }
  // A row built highlighted starts at full tint; only later changes fade.
  highlight_ = highlighted_ ? 1 : 0;
  // Motion switched off mid-fade: the fade ends at once.
  motionConn_ = KvMotion::platformReduced().changed.connect([this] {
    if (fade_.running() && motion::off(*this)) fade_.finish();
  });
}

Gtk::Widget* MessageRow::avatar() {
  const std::string name = ChatStore::instance().nameOf(m_->sender);
  auto* face = Gtk::make_managed<ChatAvatar>(name, m_->sender ? m_->sender->avatar : "", 32);
  Gtk::Widget* w = face;
  if (m_->sender && actions_.openUser) {
    auto open = actions_.openUser;
    const int64_t id = m_->sender->id;
    auto* tap = Gtk::make_managed<KvTap>([open, id] { open(id); });
    tap->get_style_context()->add_class("kv-round");
    tap->add(*face);
    w = tap;
  }
  w->set_valign(Gtk::ALIGN_END);
  w->set_halign(Gtk::ALIGN_START);
  return w;
}

bool MessageRow::setRunPos(RunPos pos) {
  if (pos == pos_) return true;
  if (bubble_ == nullptr || line_ == nullptr) return false;  // a service chip has no run
  const auto was = row_rules::runLayout(*chat_, mine_, pos_);
  const auto now = row_rules::runLayout(*chat_, mine_, pos);
  // The name is fixed when the bubble is constructed and the slot exists only if it was needed
  // then, so a change of either cannot be made in place. The check precedes every assignment, so
  // false leaves the row as it was.
  if (was.showName != now.showName || was.avatarSlot != now.avatarSlot) return false;
  pos_ = pos;
  line_->set_margin_top(now.top);
  line_->set_margin_bottom(now.bottom);
  if (slot_ != nullptr && was.avatar != now.avatar) {
    if (now.avatar) {
      Gtk::Widget* w = avatar();
      slot_->pack_end(*w, Gtk::PACK_SHRINK);
      w->show_all();
    } else {
      for (Gtk::Widget* w : slot_->get_children()) slot_->remove(*w);  // managed: removing destroys it
    }
  }
  bubble_->setTail(now.tail);
  return true;
}

void MessageRow::setWindowWidth(double width) {
  if (bubble_ != nullptr) bubble_->setMaxWidth(row_rules::bubbleMaxWidth(width));
}

void MessageRow::on_size_allocate(Gtk::Allocation& a) {
  Gtk::EventBox::on_size_allocate(a);
  if (swipe_ != nullptr) widenClip(*this, 0, 40);
  if (bubble_ != nullptr) {
    const double w = windowWidthOf(*this);
    // Compares the resulting maximums rather than the window widths, so a resize that does not
    // alter the bubble's limit schedules nothing.
    if (std::abs(row_rules::bubbleMaxWidth(w) - bubble_->maxWidth()) > 0.5) {
      // Relayout on the next cycle, not inside this allocation.
      idle::once(life_.guard(), [this, w] { setWindowWidth(w); });
    }
  }
}

void MessageRow::setHighlighted(bool on) {
  if (on == highlighted_ || m_->isService()) return;
  highlighted_ = on;
  // Starts from the present strength, so reversing a fade halfway runs from 0.5 without a jump.
  const double from = highlight_, to = on ? 1 : 0;
  fade_.start(*this, motion::of(*this, std::chrono::milliseconds(600)), [this, from, to](double t) {
    highlight_ = from + (to - from) * t;
    queue_draw();
  }, nullptr);
}

bool MessageRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!m_->isService()) {
    const KvColors& p = kv_style::paletteOf(*this);
    const double hl = kv_style::isDark() ? 0.22 : 0.14;
    const double base = selected_ ? 0.08 : 0;
    // Blends from the selection tint to the highlight tint instead of adding them. In the light
    // theme a selected row at half highlight gets 0.08 + 0.06 × 0.5 = 0.11, and at full highlight
    // selected and unselected rows both reach 0.14.
    const double alpha = base + (hl - base) * highlight_;
    if (alpha > 0) {
      brand_paint::setColor(cr->cobj(), p.accent, alpha);
      cr->paint();
    }
  }
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace chat
