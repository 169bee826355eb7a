/*
 * Builds the widgets of a post's poll: a column with one row for each option and a footer line
 * below. PollView asks the poll whether results are shown and then makes each row either a result
 * bar or a vote button, taking shares and wording from the poll text functions. The tap handlers
 * hold only the vote callback and an option index, so a changed poll or busy state needs a new
 * PollView.
 */
#include "app/forum/poll_view.h"

#include <algorithm>

#include "app/forum/poll_text.h"
#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_style.h"

namespace forum {

namespace {

void pollSource(const Cairo::RefPtr<Cairo::Context>& cr, KvColor c) {
  // Cairo takes channels from 0 to 1, so a byte of 255 becomes 1.
  cr->set_source_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void pollRounded(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  // Keeps the corner arcs from overlapping in a narrow shape: at a width of 6 and a height of 34 a
  // radius of 8 is cut to 3.
  r = std::min({r, w / 2, h / 2});
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - r, h - r, r, 0, M_PI / 2);
  cr->arc(r, h - r, r, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

KvLabel* tabular(const std::string& s, double size, KvInk ink) {
  KvTabularOpts o;
  o.fontSize = size;
  o.color = ink;
  return Gtk::make_managed<KvLabel>(s, brand::kvTabular(o));
}

// Paints the track and the share's fill under its row.
class PollBar : public Gtk::Box {
 public:
  // The clamp keeps the fill within the track even if an option's votes exceed the poll's total.
  // The percent text is worked out separately and is not clamped.
  explicit PollBar(double share) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), share_(std::clamp(share, 0.0, 1.0)) {
    set_size_request(-1, 34);
    get_style_context()->add_class("f-poll-bar");
  }
  double share() const { return share_; }

 protected:
  // Order matters: the track first, the fill over it, and last the base class, which draws the
  // child row on top. In a bar 300 wide a share of 0.25 fills 75.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    pollSource(cr, brand::roleColor(KvRole::raised, p));
    pollRounded(cr, w, h, 8);
    cr->fill();
    if (share_ > 0) {
      pollSource(cr, brand::roleColor(KvRole::accentSoft, p));
      pollRounded(cr, w * share_, h, 8);
      cr->fill();
    }
    return Gtk::Box::on_draw(cr);
  }

 private:
  double share_;
};

}  // namespace

Gtk::Widget* _VoteButton(const std::string& text, std::function<void()> onTap) {
  // Read before onTap is moved away below. An empty callback gives a button with a hairline border
  // that cannot be pressed.
  const bool on = bool(onTap);
  auto* label = kit_bits::text(text, 14, KvRole::accent, 600, 2);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_xalign(0.5);
  label->set_margin_start(12);
  label->set_margin_end(12);
  label->set_margin_top(8);
  label->set_margin_bottom(8);
  auto* framed = Gtk::make_managed<kit_bits::Framed>(
      *label, kit_bits::Framed::Look{{}, KvInk(on ? KvRole::accent : KvRole::hairline), 1, 1, 999});
  auto* tap = kit_bits::tap(*framed, std::move(onTap), "f-vote");
  tap->set_sensitive(on);
  tap->show_all();
  return tap;
}

Gtk::Widget* _ResultBar(const FPoll& poll, size_t index) {
  auto* bar = Gtk::make_managed<PollBar>(fPollShare(poll, index));
  const bool mine = poll.voted && *poll.voted == static_cast<int64_t>(index);
  // An index past the options gives a null option, and the bar then has empty text, no vote count
  // and a share of 0.
  const FPollOption* option = index < poll.options.size() ? &poll.options[index] : nullptr;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_margin_start(10);
  row->set_margin_end(10);
  if (mine) row->pack_start(*Gtk::make_managed<KvIcon>("check_circle", 16, KvRole::accent), Gtk::PACK_SHRINK);
  auto* text = kit_bits::text(option ? option->text : "", 13, KvRole::ink, mine ? 600 : 400, 1);
  text->set_xalign(0);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*tabular(std::to_string(fPollPercent(poll, index)) + "%", 13, KvRole::ink), Gtk::PACK_SHRINK);
  // The raw count appears only when the poll carries one; an unknown count is left out, not shown
  // as 0, though the percent beside it treats it as 0.
  if (option && option->votes) row->pack_start(*tabular(std::to_string(*option->votes), 11, KvRole::secondary), Gtk::PACK_SHRINK);
  row->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
  // One name for the whole bar carries the text, the percent and the viewer's own choice, which is
  // otherwise shown by just an icon and heavier type.
  bar->get_accessible()->set_name(fPollBarLabel(poll, index));
  bar->show_all();
  return bar;
}

Gtk::Widget* PollView(const FPoll& poll, std::function<void(int64_t)> onVote, bool busy) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  col->get_style_context()->add_class("f-poll");
  const bool results = poll.showResults();
  // Voting needs an idle, open poll without a vote from the viewer, and a callback to receive it.
  // If one of these fails, the buttons are still drawn, but disabled.
  const bool canVote = !busy && !poll.closed && !poll.voted && onVote;
  for (size_t i = 0; i < poll.options.size(); ++i) {
    if (results) {
      col->pack_start(*_ResultBar(poll, i), Gtk::PACK_SHRINK);
      continue;
    }
    std::function<void()> tap;
    // The callback gets the option's position in poll.options, counted from 0, the same numbering
    // that poll.voted is compared with.
    if (canVote) tap = [onVote, i] { onVote(static_cast<int64_t>(i)); };
    col->pack_start(*_VoteButton(poll.options[i].text, std::move(tap)), Gtk::PACK_SHRINK);
  }
  const FPollFooter f = fPollFooter(poll);
  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  foot->get_style_context()->add_class("f-poll-footer");
  if (!f.voters.empty()) foot->pack_start(*tabular(f.voters, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  if (f.dot) foot->pack_start(*kit_bits::text(" · ", 12, KvRole::tertiary), Gtk::PACK_SHRINK);
  if (!f.left.empty()) foot->pack_start(*kit_bits::text(f.left, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  if (!f.hint.empty()) foot->pack_start(*kit_bits::text(f.hint, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  col->pack_start(*foot, Gtk::PACK_SHRINK);
  col->show_all();
  return col;
}

}  // namespace forum
