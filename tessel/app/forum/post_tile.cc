/*
 * Draws one post as a tile, compact in lists or large on its own page, and runs the actions its
 * buttons start. redraw() clears the tile and builds it anew from the shared post record, the
 * options and FTileState, so handlers change that data and ask for a redraw instead of editing
 * widgets. Changes to the record are announced through the post store, whose signal reaches the
 * other tiles of the same post. Actions are coroutines that can outlive the tile: they copy what
 * they need before waiting and check the alive flag before touching the tile again.
 */
#include "app/forum/post_tile.h"

#include <utility>

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "app/forum/poll_view.h"
#include "app/forum/post_media.h"
#include "app/forum/post_text.h"
#include "app/forum/report.h"
#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/common/share_sheet.h"
#include "shared/client/api_errors.h"
#include "shared/common/common_text.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"

namespace forum {

namespace {

constexpr int kSide = 16;    // the tiles' side inset
constexpr int kAvatar = 40;  // compact avatar
// Together with the two above, this puts the compact text column at 16 + 40 + 12 = 68 px.
constexpr int kGapAvatar = 12;
// What a failure that carries no message of its own reads.
constexpr const char* kFailed = "操作失败";

Gtk::Box* tileBox(Gtk::Orientation o, int spacing) { return Gtk::make_managed<Gtk::Box>(o, spacing); }

KvLabel* tileLabel(const std::string& s, double size, KvInk ink, int weight = 400, int lines = 0) {
  auto* l = kit_bits::text(s, size, ink, weight, lines);
  l->set_xalign(0);
  return l;
}

// A missing username and an empty one both give an empty string, which callers test to leave the
// label out.
std::string atName(const VPerson& p) { return p.username && !p.username->empty() ? "@" + *p.username : ""; }

// With no handler the child is returned unwrapped, so it gets neither a button nor the class.
Gtk::Widget* tappable(Gtk::Widget& child, std::function<void()> onTap, const std::string& cls) {
  if (!onTap) return &child;
  return kit_bits::tap(child, std::move(onTap), cls);
}

}  // namespace

// ---- placeholders, quotes and cards

Gtk::Widget* FUnavailableTile(const std::string& text, bool dense) {
  auto* row = tileBox(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*Gtk::make_managed<KvIcon>("visibility_off", 18, KvRole::tertiary), Gtk::PACK_SHRINK);
  row->pack_start(*tileLabel(text, 14, KvRole::secondary), Gtk::PACK_EXPAND_WIDGET);
  // The dense form sits inside another tile as a quote or card, so it is tighter and skips the
  // outer margins set below.
  const int pad = dense ? 10 : 14;
  row->set_margin_start(pad);
  row->set_margin_end(pad);
  row->set_margin_top(dense ? 8 : 12);
  row->set_margin_bottom(dense ? 8 : 12);
  auto* framed = Gtk::make_managed<kit_bits::Framed>(*row, kit_bits::Framed::Look{{}, KvInk(KvRole::hairline), 1, 1, 12});
  framed->get_style_context()->add_class("f-unavailable");
  if (!dense) {
    framed->set_margin_start(kSide);
    framed->set_margin_end(kSide);
    framed->set_margin_top(8);
    framed->set_margin_bottom(8);
  }
  framed->show_all();
  return framed;
}

Gtk::Widget* QuoteBox(const PageContext& ctx, const FPostPtr& post) {
  // A quote draws its author, text and picture count but not its own quote, card or poll, so
  // quotes do not nest however long the chain is.
  if (post->unavailable) return FUnavailableTile(post->unavailableText(), true);
  auto* col = tileBox(Gtk::ORIENTATION_VERTICAL, 6);
  col->set_margin_start(12);
  col->set_margin_end(12);
  col->set_margin_top(10);
  col->set_margin_bottom(10);
  auto* head = tileBox(Gtk::ORIENTATION_HORIZONTAL, 6);
  // The author may be missing; the name and the avatar address then fall back to empty strings.
  const std::string name = post->author ? post->author->name : "";
  KvImageOpts round;
  round.circle = true;
  head->pack_start(*Gtk::make_managed<KvImage>(nav::forumResolve(post->author ? post->author->avatar : ""), name, 18, round),
                   Gtk::PACK_SHRINK);
  head->pack_start(*tileLabel(name, 13, KvRole::ink, 600, 1), Gtk::PACK_SHRINK);
  if (post->author && !atName(*post->author).empty())
    head->pack_start(*tileLabel(atName(*post->author), 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  head->pack_start(*FDot(), Gtk::PACK_SHRINK);
  head->pack_start(*tileLabel(models::vAgo(post->createdAt), 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  col->pack_start(*head, Gtk::PACK_SHRINK);
  if (!post->text.empty())
    col->pack_start(*Gtk::make_managed<PostText>(ctx, post->text, post->entities, PostTextStyle{13, 1.5, 4}),
                    Gtk::PACK_SHRINK);
  if (!post->media.empty()) {
    auto* pics = tileBox(Gtk::ORIENTATION_HORIZONTAL, 4);
    pics->pack_start(*Gtk::make_managed<KvIcon>("image", 15, KvRole::secondary), Gtk::PACK_SHRINK);
    pics->pack_start(*tileLabel(std::to_string(post->media.size()) + " 张图片", 13, KvRole::secondary), Gtk::PACK_SHRINK);
    col->pack_start(*pics, Gtk::PACK_SHRINK);
  }
  auto* framed = Gtk::make_managed<kit_bits::Framed>(*col, kit_bits::Framed::Look{{}, KvInk(KvRole::hairline), 1, 1, 12});
  // The handler keeps the id alone, so an open quote box does not hold the quoted record through
  // its tap.
  const std::string pid = post->pid;
  Gtk::Widget* out = kit_bits::rowTap(*framed, [ctx, pid] { nav::unawaitedOpen(nav::openPost(ctx, pid)); }, "f-quote");
  out->show_all();
  return out;
}

Gtk::Widget* PostCardView(const PageContext& ctx, const FCard& card) {
  const std::string type = card.typeName();
  // An unavailable card still names its type, but none of its title, cover or address is used and
  // it cannot be tapped.
  if (card.unavailable) return FUnavailableTile("这条" + type + "已不可见", true);
  auto* row = tileBox(Gtk::ORIENTATION_HORIZONTAL, 12);
  KvImageOpts square;
  square.radius = 0;
  row->pack_start(*Gtk::make_managed<KvImage>(nav::forumResolve(card.cover), card.title, 64, square), Gtk::PACK_SHRINK);
  auto* col = tileBox(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_valign(Gtk::ALIGN_CENTER);
  // A card without a title shows its type in the title's place, and the type line below repeats
  // it.
  col->pack_start(*tileLabel(card.title.empty() ? type : card.title, 14, KvRole::ink, 600, 1), Gtk::PACK_SHRINK);
  if (!card.subtitle.empty()) col->pack_start(*tileLabel(card.subtitle, 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  col->pack_start(*tileLabel(type, 12, KvRole::tertiary, 400, 1), Gtk::PACK_SHRINK);
  row->pack_start(*col, Gtk::PACK_EXPAND_WIDGET);
  auto* framed = Gtk::make_managed<kit_bits::Framed>(*row, kit_bits::Framed::Look{{}, KvInk(KvRole::hairline), 1, 1, 12});
  const std::string url = card.url;
  Gtk::Widget* out = nullptr;
  // The framed box is captured as the widget the question sheet and the failure toast belong to,
  // while the address is copied because the card reference ends with this call.
  out = kit_bits::rowTap(*framed, [ctx, url, framed] { detach(post_text::openForumOutLink(ctx, *framed, url)); }, "f-card");
  out->show_all();
  return out;
}

// ---- the tile

PostTile::PostTile(PageContext ctx, FPostPtr post, PostTileOpts o, std::shared_ptr<FTileState> state)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      ctx_(std::move(ctx)),
      post_(std::move(post)),
      o_(std::move(o)),
      state_(state ? std::move(state) : std::make_shared<FTileState>()) {
  // From here on state_ is never null: a caller's state is shared, and without one the initialiser
  // list makes a state of the tile's own. The methods rely on this and read it unchecked.
  get_style_context()->add_class("f-post-tile");
  // Another tile of this post changed the shared record: draw it again.
  changed_ = nav::forumApi().posts().changed.connect([this](const std::string& pid) {
    if (pid == post_->pid) queueRedraw();
  });
  redraw();
}

// Coroutines and idle callbacks hold this flag beyond the tile, so it is cleared to tell them. The
// signal's handler captures a bare pointer and must be disconnected, or the next change would call
// into a destroyed tile.
PostTile::~PostTile() {
  *alive_ = false;
  changed_.disconnect();
}

// The poll returned by a vote wins over the one in the record, which still holds the state from
// before the vote.
const std::optional<FPoll>& PostTile::poll() const { return state_->pollOverride ? state_->pollOverride : post_->poll; }

// Everything below is made again on each call, so no pointer to a child may be kept across it.
// That is why actionsSlot_ is reset right after the clearing and set again by actions().
void PostTile::redraw() {
  kvClear(*this);
  actionsSlot_ = nullptr;
  // An unavailable post shows just the placeholder: no header, no actions, and no tap even when
  // onTap is set.
  if (post_->unavailable) {
    pack_start(*FUnavailableTile(post_->unavailableText(), false), Gtk::PACK_SHRINK);
    show_all();
    return;
  }
  auto* col = tileBox(Gtk::ORIENTATION_VERTICAL, 4);
  col->set_margin_top(10);
  // The action row brings height of its own at the bottom, so the margin shrinks from 10 to 2 when
  // it is present.
  col->set_margin_bottom(o_.showActions ? 2 : 10);
  const int textColumn = kSide + kAvatar + kGapAvatar;
  if (o_.repostedBy) {
    auto* head = tileBox(Gtk::ORIENTATION_HORIZONTAL, 4);
    head->get_style_context()->add_class("f-repost-header");
    // 68 - 22 = 46 px: the icon hangs to the left of the text column and the words start close to
    // it.
    head->set_margin_start(textColumn - 22);
    head->pack_start(*Gtk::make_managed<KvIcon>("repeat", 16, KvRole::secondary), Gtk::PACK_SHRINK);
    // The person and the context are copied for the handler, which would otherwise depend on
    // options owned by the tile.
    const VPerson by = *o_.repostedBy;
    PageContext ctx = ctx_;
    auto* who = tileLabel(by.name + " 转发了", 13, KvRole::secondary, 500, 1);
    head->pack_start(*tappable(*who, [ctx, by] { nav::unawaitedOpen(nav::openForumProfile(ctx, by.id)); }, "f-reposter"),
                     Gtk::PACK_SHRINK);
    if (o_.repostedAt) {
      head->pack_start(*FDot(), Gtk::PACK_SHRINK);
      head->pack_start(*tileLabel(models::vAgo(o_.repostedAt), 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
    }
    col->pack_start(*head, Gtk::PACK_SHRINK);
  }
  if (post_->pinned) {
    auto* head = tileBox(Gtk::ORIENTATION_HORIZONTAL, 4);
    head->get_style_context()->add_class("f-pinned-header");
    head->set_margin_start(textColumn - 22);
    head->pack_start(*Gtk::make_managed<KvIcon>("push_pin", 16, KvRole::secondary), Gtk::PACK_SHRINK);
    head->pack_start(*tileLabel("置顶", 13, KvRole::secondary, 500, 1), Gtk::PACK_SHRINK);
    col->pack_start(*head, Gtk::PACK_SHRINK);
  }
  col->pack_start(*(o_.detail ? detailBody() : compact()), Gtk::PACK_SHRINK);
  // The tap wraps the whole column, including the smaller tappable parts inside it. Without a
  // handler the column is packed bare.
  pack_start(o_.onTap ? *kit_bits::rowTap(*col, o_.onTap, "f-tile-tap") : static_cast<Gtk::Widget&>(*col), Gtk::PACK_SHRINK);
  show_all();
}

void PostTile::queueRedraw() {
  // Not from inside the click that asked: the button would go while it still runs.
  if (redrawQueued_) return;
  // Several requests before the next idle turn share one redraw. The flag is cleared before
  // redraw() runs, so a request made during the drawing queues another one.
  redrawQueued_ = true;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    // Both tests are needed: a waiting coroutine may still hold the flag after the tile is gone,
    // so the lock can succeed with the value already false.
    if (auto a = alive.lock(); !a || !*a) return;
    redrawQueued_ = false;
    redraw();
  });
}

void PostTile::profile() {
  if (post_->author) nav::unawaitedOpen(nav::openForumProfile(ctx_, post_->author->id));
}

Gtk::Widget* PostTile::avatar(double size) {
  const std::string name = post_->author ? post_->author->name : "";
  KvImageOpts round;
  round.circle = true;
  auto* img = Gtk::make_managed<KvImage>(nav::forumResolve(post_->author ? post_->author->avatar : ""), name, size, round);
  img->set_valign(Gtk::ALIGN_START);
  // Without an author there is no profile to open, so the picture stays a plain image.
  if (!post_->author) return img;
  return kit_bits::tap(*img, [this] { profile(); }, "f-avatar");
}

Gtk::Widget* PostTile::nameRow() {
  auto* row = tileBox(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->get_style_context()->add_class("f-name-row");
  auto* name = tileLabel(post_->author ? post_->author->name : "", 14, KvRole::ink, 700, 1);
  // The handler's type is spelled out because a lambda and nullptr have no common type for the
  // conditional; an empty function makes tappable return the bare label.
  row->pack_start(*tappable(*name, post_->author ? std::function<void()>([this] { profile(); }) : nullptr, "f-name"),
                  Gtk::PACK_SHRINK);
  if (post_->author && !atName(*post_->author).empty())
    row->pack_start(*tileLabel(atName(*post_->author), 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  row->pack_start(*FDot(), Gtk::PACK_SHRINK);
  row->pack_start(*tileLabel(models::vAgo(post_->createdAt), 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  if (post_->edited) {
    row->pack_start(*FDot(), Gtk::PACK_SHRINK);
    const std::string pid = post_->pid;
    PageContext ctx = ctx_;
    auto* edited = tileLabel("已编辑", 13, KvRole::secondary, 400, 1);
    row->pack_start(*kit_bits::tap(*edited, [ctx, pid] { nav::unawaitedOpen(nav::openEdits(ctx, pid)); }, "f-edited"),
                    Gtk::PACK_SHRINK);
  }
  // Labels of 13 and 14 px in buttons lose GTK's baseline: the smaller ones drop to it.
  for (Gtk::Widget* c : row->get_children()) c->set_valign(Gtk::ALIGN_END);
  // The menu is added after the loop above, so it keeps the top alignment that _menu gave it
  // instead of dropping to the bottom with the labels.
  row->pack_end(*_menu(), Gtk::PACK_SHRINK);
  return row;
}

// Null means there is no line to show, and both callers test for it before packing. A reply whose
// parent's author is unknown gets no line either.
Gtk::Widget* PostTile::replyLine() {
  if (!post_->isReply() || !post_->replyToAuthor) return nullptr;
  const VPerson& to = *post_->replyToAuthor;
  const std::string who = to.username ? *to.username : to.name;
  auto* l = tileLabel("回复 @" + who, 13, KvRole::secondary, 400, 1);
  l->get_style_context()->add_class("f-reply-line");
  return l;
}

// The parts come in a fixed order, text, pictures, card, quote, poll, and absent ones take no
// room. Both layouts use this, differing in the text size alone.
Gtk::Widget* PostTile::content(bool big) {
  auto* col = tileBox(Gtk::ORIENTATION_VERTICAL, 8);
  const PostTextStyle style = big ? PostTextStyle{16, 1.6, 0} : PostTextStyle{14, 1.55, 0};
  if (!post_->text.empty()) col->pack_start(*Gtk::make_managed<PostText>(ctx_, post_->text, post_->entities, style), Gtk::PACK_SHRINK);
  if (!post_->media.empty()) col->pack_start(*PostMedia(ctx_, post_->media), Gtk::PACK_SHRINK);
  if (post_->card) col->pack_start(*PostCardView(ctx_, *post_->card), Gtk::PACK_SHRINK);
  if (post_->quote) col->pack_start(*QuoteBox(ctx_, post_->quote), Gtk::PACK_SHRINK);
  // The busy flag is the one the toggles use too, so the poll is also built as busy while a like
  // or repost is being sent.
  if (const auto& shown = poll())
    col->pack_start(*PollView(*shown, [this](int64_t i) { detach(_vote(i)); }, state_->busy), Gtk::PACK_SHRINK);
  return col;
}

// Null when the option is off or when the rank yields no reason, so the caller adds no empty line.
Gtk::Widget* PostTile::rankLine() {
  if (!o_.showRankWhy) return nullptr;
  const std::string why = fRankWhy(post_->rank);
  if (why.empty()) return nullptr;
  auto* l = tileLabel("为什么推荐:" + why, 12, KvRole::tertiary, 400, 2);
  l->get_style_context()->add_class("f-rank-why");
  return l;
}

Gtk::Widget* PostTile::compact() {
  auto* row = tileBox(Gtk::ORIENTATION_HORIZONTAL, kGapAvatar);
  row->set_margin_start(kSide);
  row->set_margin_end(kSide);
  auto* side = tileBox(Gtk::ORIENTATION_VERTICAL, 4);
  side->pack_start(*avatar(kAvatar), Gtk::PACK_SHRINK);
  // The line takes the height left under the avatar. Since both columns share a row, it grows with
  // the post's body down to the tile's end.
  if (o_.threadLine) {
    auto* line = Gtk::make_managed<Gtk::DrawingArea>();
    line->set_size_request(2, -1);
    line->set_halign(Gtk::ALIGN_CENTER);
    line->get_style_context()->add_class("f-thread-line");
    line->signal_draw().connect([line](const Cairo::RefPtr<Cairo::Context>& cr) {
      // The colour is looked up at each draw, so a change of palette shows without building the
      // tile again.
      const KvColor c = brand::roleColor(KvRole::hairline, kv_style::paletteOf(*line));
      // The role's channels run from 0 to 255 while cairo wants 0 to 1: 51 becomes 0.2.
      cr->set_source_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
      cr->paint();
      return true;
    });
    side->pack_start(*line, Gtk::PACK_EXPAND_WIDGET);
  }
  row->pack_start(*side, Gtk::PACK_SHRINK);
  auto* body = tileBox(Gtk::ORIENTATION_VERTICAL, 4);
  body->pack_start(*nameRow(), Gtk::PACK_SHRINK);
  if (Gtk::Widget* r = replyLine()) body->pack_start(*r, Gtk::PACK_SHRINK);
  body->pack_start(*content(false), Gtk::PACK_SHRINK);
  if (o_.showActions) body->pack_start(*actions(), Gtk::PACK_SHRINK);
  if (Gtk::Widget* r = rankLine()) body->pack_start(*r, Gtk::PACK_SHRINK);
  row->pack_start(*body, Gtk::PACK_EXPAND_WIDGET);
  return row;
}

// The large layout gives the full date and the view count in a line of its own, where the compact
// one shows the age beside the name and the views among the actions.
Gtk::Widget* PostTile::detailBody() {
  auto* col = tileBox(Gtk::ORIENTATION_VERTICAL, 10);
  col->set_margin_start(kSide);
  col->set_margin_end(kSide);
  auto* head = tileBox(Gtk::ORIENTATION_HORIZONTAL, 10);
  head->pack_start(*avatar(44), Gtk::PACK_SHRINK);
  auto* names = tileBox(Gtk::ORIENTATION_VERTICAL, 0);
  names->set_valign(Gtk::ALIGN_CENTER);
  auto* name = tileLabel(post_->author ? post_->author->name : "", 16, KvRole::ink, 700, 1);
  names->pack_start(*tappable(*name, post_->author ? std::function<void()>([this] { profile(); }) : nullptr, "f-name"),
                    Gtk::PACK_SHRINK);
  if (post_->author && !atName(*post_->author).empty()) {
    auto* at = tileLabel(atName(*post_->author), 13, KvRole::secondary, 400, 1);
    names->pack_start(*kit_bits::tap(*at, [this] { profile(); }, "f-username"), Gtk::PACK_SHRINK);
  }
  head->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  head->pack_end(*_menu(), Gtk::PACK_SHRINK);
  col->pack_start(*head, Gtk::PACK_SHRINK);
  if (Gtk::Widget* r = replyLine()) col->pack_start(*r, Gtk::PACK_SHRINK);
  col->pack_start(*content(true), Gtk::PACK_SHRINK);
  auto* meta = tileBox(Gtk::ORIENTATION_HORIZONTAL, 0);
  meta->get_style_context()->add_class("f-detail-meta");
  // Tracks whether something already stands in the line, so that dots appear between entries and
  // never in front of the first. With no date and no edit the line is the view count alone.
  bool any = false;
  if (post_->createdAt) {
    meta->pack_start(*tileLabel(common::vDateTime(*post_->createdAt), 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
    any = true;
  }
  if (post_->edited) {
    if (any) meta->pack_start(*FDot(), Gtk::PACK_SHRINK);
    const std::string pid = post_->pid;
    PageContext ctx = ctx_;
    auto* edited = tileLabel("已编辑", 13, KvRole::blue, 400, 1);
    meta->pack_start(*kit_bits::tap(*edited, [ctx, pid] { nav::unawaitedOpen(nav::openEdits(ctx, pid)); }, "f-edited"),
                     Gtk::PACK_SHRINK);
    any = true;
  }
  if (any) meta->pack_start(*FDot(), Gtk::PACK_SHRINK);
  meta->pack_start(*tileLabel(std::to_string(post_->counts.views) + " 次浏览", 13, KvRole::secondary, 400, 1),
                   Gtk::PACK_SHRINK);
  col->pack_start(*meta, Gtk::PACK_SHRINK);
  col->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  col->pack_start(*detailCounts(), Gtk::PACK_SHRINK);
  col->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  if (o_.showActions) col->pack_start(*actions(), Gtk::PACK_SHRINK);
  return col;
}

Gtk::Widget* PostTile::detailCounts() {
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_column_spacing(16);
  flow->set_homogeneous(false);
  flow->get_style_context()->add_class("f-detail-counts");
  const std::string pid = post_->pid;
  PageContext ctx = ctx_;
  // The helper captures by reference, which holds because it is used within this call only. The
  // tap handlers outlive the call and therefore capture copies of the id and the context.
  auto entry = [&](int64_t n, const char* label, std::function<void()> onTap) {
    auto* row = tileBox(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->pack_start(*tileLabel(std::to_string(n), 14, KvRole::ink, 700, 1), Gtk::PACK_SHRINK);
    row->pack_start(*tileLabel(label, 14, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
    flow->add(*tappable(*row, std::move(onTap), std::string("f-count-") + label));
  };
  const FCounts& c = post_->counts;
  entry(c.reposts, "转发", nullptr);
  // Quotes and likes open their lists from a count of 1 up; at 0 the entry stays plain text, as
  // reposts and bookmarks always do.
  entry(c.quotes, "引用", c.quotes >= 1 ? std::function<void()>([ctx, pid] { nav::unawaitedOpen(nav::openQuotes(ctx, pid)); }) : nullptr);
  entry(c.likes, "赞", c.likes >= 1 ? std::function<void()>([ctx, pid] { nav::unawaitedOpen(nav::openLikers(ctx, pid)); }) : nullptr);
  entry(c.bookmarks, "书签", nullptr);
  return flow;
}

Gtk::Widget* PostTile::actions() {
  auto* row = tileBox(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->get_style_context()->add_class("f-actions");
  actionsSlot_ = row;
  const FPost& p = *post_;
  // Read once while the row is built, so a change of busy reaches the buttons with the next
  // redraw. _toggle checks the state again for a click that comes in between.
  const bool busy = state_->busy;
  // Taps that start a request; none while one of this tile's is in flight.
  auto held = [this, busy](Task<void> (PostTile::*op)()) -> std::function<void()> {
    // An empty handler is what marks a button as held. Reply and share do not pass through here
    // and stay usable during a request.
    if (busy) return nullptr;
    return [this, op] { detach((this->*op)()); };
  };
  const std::string policy = p.replyPolicyName();
  std::vector<FActionButton::Opts> buttons;
  // Someone who may not reply still gets a working button: it explains the policy in a toast
  // instead of opening the composer, and the tooltip says the same.
  buttons.push_back({"chat_bubble_outline", "", p.counts.replies, false, {},
                     p.canReply ? std::function<void()>([this] { detach(_reply()); })
                                : std::function<void()>([this] { _whyCantReply(); }),
                     p.canReply ? "回复" : "只有" + policy + "能回复"});
  // One number covers both ways of passing a post on: 3 reposts and 2 quotes show as 5. The lit
  // state follows the viewer's repost alone.
  buttons.push_back({"repeat", "repeat", p.counts.reposts + p.counts.quotes, p.viewer.reposted, KvInk(KvRole::green),
                     held(&PostTile::_repostMenu), "转发"});
  buttons.push_back({"favorite_border", "favorite", p.counts.likes, p.viewer.liked, KvInk(KvRole::red),
                     held(&PostTile::_like), "赞"});
  // The large layout already has the views in its date line, so the button is left out there.
  if (!o_.detail) buttons.push_back({"bar_chart", "", p.counts.views, false, {}, nullptr, "浏览", true});
  buttons.push_back({"bookmark_border", "bookmark", 0, p.viewer.bookmarked, KvInk(KvRole::accent),
                     held(&PostTile::_bookmark), "书签(只有你看得到)"});
  PageContext ctx = ctx_;
  FPostPtr post = post_;
  buttons.push_back({"share", "", 0, false, {}, [this, ctx, post] { detach(nav::shareForumPost(ctx, *this, post)); }, "分享"});
  for (auto& b : buttons) {
    // A class per button by its glyph, for tests and themes.
    const std::string cls = "f-act-" + b.icon;
    // The options are moved into the button here, which is why the class name was taken from the
    // icon beforehand.
    auto* button = Gtk::make_managed<FActionButton>(std::move(b));
    button->get_style_context()->add_class(cls);
    button->set_halign(Gtk::ALIGN_START);
    row->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
  }
  return row;
}

Task<void> PostTile::signedInToggle(FToggleKind kind) {
  // A local copy of the flag stays readable after the tile is destroyed, whereas reading the
  // member then would touch freed memory. The check after the wait must come before any use of the
  // tile.
  std::shared_ptr<bool> alive = alive_;
  const bool in = co_await session::ensureLoggedIn(ctx_);
  if (!in || !*alive) co_return;
  co_await _toggle(kind);
}

Task<void> PostTile::_like() { return signedInToggle(FToggleKind::like); }

Task<void> PostTile::_bookmark() { return signedInToggle(FToggleKind::bookmark); }

Task<void> PostTile::_repostMenu() {
  std::shared_ptr<bool> alive = alive_;
  const bool in = co_await session::ensureLoggedIn(ctx_);
  if (!in || !*alive) co_return;
  std::vector<common::SheetChoice> rows;
  // The row offered reflects the record when the sheet opens. Should the record change while it is
  // open, the final test compares again: "repost" on a post already reposted is true != true, so
  // nothing is sent.
  if (post_->viewer.reposted) rows.push_back({"unrepost", "repeat", "取消转发"});
  else rows.push_back({"repost", "repeat", "转发"});
  rows.push_back({"quote", "format_quote", "引用"});
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(*this, "", std::move(rows));
  const std::optional<std::string> choice = co_await std::move(sheet);
  if (!choice || !*alive) co_return;
  if (*choice == "quote") {
    // The composer can outlast the tile, so the record and the callback are copied first, and
    // nothing after the wait reads a member.
    FPostPtr post = post_;
    std::function<void()> changed = o_.onChanged;
    nav::ComposeArgs args;
    args.quotePid = post->pid;
    args.origin = post;
    const FPostPtr posted = co_await nav::openCompose(ctx_, std::move(args));
    if (!posted) co_return;
    // The count is raised locally rather than read back from the server, then touch has the tiles
    // of this post draw it. An abandoned composer returned above and leaves it unchanged.
    post->counts.quotes += 1;
    nav::forumApi().posts().touch(post->pid);
    if (changed) changed();
    co_return;
  }
  // The sheet offered the one that flips the viewer's repost.
  if ((*choice == "repost") != post_->viewer.reposted) co_await _toggle(FToggleKind::repost);
}

Task<void> PostTile::_reply() {
  FPostPtr post = post_;
  std::shared_ptr<bool> alive = alive_;
  std::function<void()> changed = o_.onChanged;
  nav::ComposeArgs args;
  // Both the original record and its id go to the composer; what comes back is the new reply, or
  // null when none was sent.
  args.origin = post;
  args.replyToPid = post->pid;
  const FPostPtr posted = co_await nav::openCompose(ctx_, std::move(args));
  if (!posted) co_return;
  // The count belongs to the post replied to, so it is changed in the copied pointer's record,
  // which is valid even when the tile is gone.
  post->counts.replies += 1;
  nav::forumApi().posts().touch(post->pid);
  if (changed) changed();
}

void PostTile::_whyCantReply() { common::fToast(*this, "这条帖子只有" + post_->replyPolicyName() + "能回复"); }

// Asked anew at each use instead of stored, so the menu follows whoever is signed in when it is
// opened.
bool PostTile::_isMine() const { return fIsMine(*post_, session::rootApi().userId()); }

Gtk::Widget* PostTile::_menu() {
  auto* icon = Gtk::make_managed<KvIcon>("more_horiz", 18, KvRole::secondary);
  auto* button = kit_bits::tap(*icon, [this] { detach(_menuSheet()); }, "f-more");
  button->set_tooltip_text("更多");
  button->set_valign(Gtk::ALIGN_START);
  return button;
}

Task<void> PostTile::_menuSheet() {
  std::shared_ptr<bool> alive = alive_;
  std::vector<common::SheetChoice> rows;
  // Each row's value is the word _onMenu branches on, so a new kind of row needs a branch there;
  // an unmatched value ends without effect.
  for (const FMenuRow& r : fMenuRows(*post_, _isMine())) rows.push_back({r.value, r.icon, r.label, r.destructive});
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(*this, "", std::move(rows));
  const std::optional<std::string> choice = co_await std::move(sheet);
  if (!choice || !*alive) co_return;
  co_await _onMenu(*choice);
}

Task<void> PostTile::_onMenu(std::string value) {
  // Context and record are copied up front because several branches wait on a page or sheet that
  // may outlast the tile.
  PageContext ctx = ctx_;
  FPostPtr post = post_;
  if (value == "edit") {
    std::function<void()> changed = o_.onChanged;
    nav::ComposeArgs args;
    args.edit = post;
    const FPostPtr edited = co_await nav::openCompose(ctx, std::move(args));
    if (!edited) co_return;
    // The saved text shows at once, wherever the post is shown.
    fTakeEdit(*post, *edited);
    // The edit was written into the shared record in place, which by itself tells nobody; this
    // makes its tiles redraw.
    nav::forumApi().posts().touch(post->pid);
    if (changed) changed();
  } else if (value == "edits") {
    co_await nav::openEdits(ctx, post->pid);
  } else if (value == "pin") {
    co_await _pin();
  } else if (value == "share") {
    co_await nav::shareForumPost(ctx, *this, post);
  } else if (value == "report") {
    co_await report::reportForumPost(ctx, *this, post->pid);
  } else if (value == "appeal") {
    co_await report::appealForumPost(ctx, *this, post->pid);
  } else if (value == "delete") {
    co_await _delete();
  }
}

Task<void> PostTile::_pin() {
  FPostPtr post = post_;
  std::shared_ptr<bool> alive = alive_;
  std::function<void()> changed = o_.onChanged;
  // The flag stays as it was: the new state shows when the owner reloads the post.
  const bool was = post->pinned;
  // The failure is carried out of the catch block, so the error path and the success path both
  // continue below with the same alive check.
  std::optional<std::string> failure;
  try {
    // Sends the opposite of the flag read before the wait: a pinned post sends false. The same
    // value picks the wording of the toast later.
    co_await nav::forumApi().pin(post->pid, !was);
  } catch (const ApiException& e) {
    failure = e.message;
  }
  if (failure) {
    if (*alive) common::fToast(*this, *failure);
    co_return;
  }
  if (*alive) common::fToast(*this, was ? "已取消置顶" : "已置顶到主页");
  // Runs even when the tile is gone, because the owner is the one to reload and show the new
  // state.
  if (changed) changed();
}

Task<void> PostTile::_delete() {
  std::shared_ptr<bool> alive = alive_;
  common::ConfirmOpts o;
  o.body = "下面的回复会留着,这一条显示「这条帖子已删除」。";
  o.ok = "删除";
  o.danger = true;
  const bool sure = co_await common::vConfirm(*this, "删掉这条帖子?", o);
  if (!sure || !*alive) co_return;
  // Taken after the question is confirmed and before the request, as the tile may vanish while the
  // server answers.
  const std::string pid = post_->pid;
  PageContext ctx = ctx_;
  std::function<void(const std::string&)> deleted = o_.onDeleted;
  std::optional<std::string> failure;
  try {
    co_await nav::forumApi().deletePost(pid);
  } catch (const ApiException& e) {
    failure = e.message;
  }
  if (failure) {
    if (*alive) common::fToast(*this, *failure);
    co_return;
  }
  // Must be read before the callback, which can destroy the tile and clear the flag. The notice
  // then goes through the copied context and not through this widget, so it still appears after
  // the removal.
  const bool shown = *alive;
  // The owner may take the tile away here.
  if (deleted) deleted(pid);
  if (shown) ctx.snack("已删除");
}

// Shows the change before the server agrees: the record is altered and redrawn at once, then the
// reply settles it or an error restores it. State, record and callback are held by copies, so the
// settling, the release of busy and the notice to other tiles happen with or without this tile.
Task<void> PostTile::_toggle(FToggleKind kind) {
  if (state_->busy) co_return;
  // What a late reply needs once the tile has gone: the shared record and its owner.
  FPostPtr post = post_;
  std::shared_ptr<FTileState> state = state_;
  std::shared_ptr<bool> alive = alive_;
  std::function<void()> changed = o_.onChanged;
  FPostStore& store = nav::forumApi().posts();
  // The returned value is what the rollback needs to restore the record, so it has to be kept
  // until the reply is in.
  const FToggleBefore before = fToggleApply(*post, kind);
  // Read after the change was applied, so it is the state to request: liking a post not yet liked
  // sends true.
  const bool on = fToggleFlag(*post, kind);
  state->busy = true;
  store.touch(post->pid);
  std::optional<std::string> failure;
  try {
    ForumApi& api = nav::forumApi();
    Task<Json> call = kind == FToggleKind::like     ? api.like(post->pid, on)
                      : kind == FToggleKind::repost ? api.repost(post->pid, on)
                                                    : api.bookmark(post->pid, on);
    const Json reply = co_await std::move(call);
    fToggleSettle(*post, kind, reply);
  } catch (...) {
    fToggleRollback(*post, kind, before);
    failure = api_errors::messageOf(std::current_exception(), kFailed);
  }
  // Cleared on success and failure alike, since a state left busy would refuse every later toggle
  // and vote that shares it.
  state->busy = false;
  store.touch(post->pid);
  if (!failure && changed) changed();
  if (!*alive) co_return;
  // Normally folds into the redraw that touch has just queued for this tile.
  queueRedraw();
  if (failure) common::fToast(*this, *failure);
  else if (kind == FToggleKind::bookmark)
    common::fToast(*this, post->viewer.bookmarked ? "已加书签,只有你看得到" : "已取消书签");
}

Task<void> PostTile::_vote(int64_t option) {
  if (state_->busy) co_return;
  std::shared_ptr<bool> alive = alive_;
  const bool in = co_await session::ensureLoggedIn(ctx_);
  // Busy is tested a second time because signing in takes time, during which another request on
  // the same state may have started.
  if (!in || !*alive || state_->busy) co_return;
  FPostPtr post = post_;
  std::shared_ptr<FTileState> state = state_;
  std::function<void()> changed = o_.onChanged;
  // Nothing is shown in advance here, unlike in _toggle: the results come from the server's reply,
  // so a failure needs no rollback. The outcome lives in the tile's state and not in the record,
  // hence a redraw of this tile instead of a touch.
  state->busy = true;
  queueRedraw();
  std::optional<std::string> failure;
  try {
    Task<FPoll> call = nav::forumApi().vote(post->pid, option);
    // Into the list's state for this post: a row built again while the vote ran shows it.
    state->pollOverride = co_await std::move(call);
  } catch (...) {
    failure = api_errors::messageOf(std::current_exception(), kFailed);
  }
  state->busy = false;
  // The owner is told before the alive check, so a vote that succeeds after the tile has gone is
  // still reported.
  if (!failure && changed) changed();
  if (!*alive) co_return;
  queueRedraw();
  if (failure) common::fToast(*this, *failure);
}

}  // namespace forum
