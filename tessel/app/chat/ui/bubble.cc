/*
 * Turns one message, or an album, into a tree of GTK widgets. The Bubble constructor picks one of
 * three forms (bare, media-only or ordinary bubble) and then runs build(), which empties the plate
 * and fills it again from the top down. A change of width limit runs build() again, so the
 * message, album and callbacks stay in members. The small builders (meta, replyHeader, reactions,
 * content) return new managed widgets that their caller must align and pack. Callbacks are copied
 * into the tap lambdas, and an unset one mostly leaves its part without a tap area.
 */
#include "app/chat/ui/bubble.h"

#include "shared/models/chat_lenient.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "app/chat/ui/media_views.h"
#include "app/chat/ui/text_view.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

namespace chat {
namespace {

using lenient::_int;
using lenient::_str;
using lenient::at;
using row_rules::Delivery;

// Gives back a reference in both cases, so a missing or non-object value reads as an empty object
// and callers need no check of their own. The result points into the message's own value: keep it
// no longer than the message.
const Json& mapOr(const chat::Boxed<Json>& v) {
  static const Json empty = Json::object();
  return v && v->is_object() ? *v : empty;
}

KvLabel* label(const std::string& s, double size, KvInk color, int weight = 400) {
  return Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {color, weight}));
}

// A fill is a function of the palette, so the color is worked out from the colors handed in when
// it is called, not fixed when the widget is built.
Plate::Fill role(KvRole r, double alpha = 1) {
  return [r, alpha](const KvColors& p) { return brand::roleColor(r, p).withAlpha(alpha); };
}

// A tappable area around `child` when there is an action, else the child itself.
Gtk::Widget* tappable(Gtk::Widget* child, std::function<void()> action) {
  // This tests the std::function itself. A lambda that checks its callback inside is never empty,
  // so callers that want no tap area must pass nullptr.
  if (!action) return child;
  auto* tap = Gtk::make_managed<KvTap>(std::move(action));
  tap->add(*child);
  // Keeps the tap area as wide as its child instead of the whole row. A caller that wants another
  // alignment sets it on the returned widget afterwards.
  tap->set_halign(Gtk::ALIGN_START);
  return tap;
}

}  // namespace

// Parts are packed from left to right in the order they are added. The delivery state is worked
// out once, in the initializer list, so a message whose state changes needs a new Meta.
Meta::Meta(MessagePtr m, const ChatInfo& chat, bool mine, bool onMedia, std::function<void()> retry)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 3), delivery_(row_rules::delivery(*m, chat, mine)) {
  get_style_context()->add_class("kv-meta");
  // On a picture the ink is fixed white, because a palette color could vanish against the image;
  // elsewhere it follows the theme.
  const KvInk ink = onMedia ? KvInk(KvColor::hex(0xFFFFFF)) : KvInk(KvRole::secondary);
  auto add = [this](Gtk::Widget* w) {
    w->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*w, Gtk::PACK_SHRINK);
  };
  if (m->views) {
    add(Gtk::make_managed<KvIcon>("visibility", 12, ink));
    add(label(row_rules::viewsText(*m->views), 11, ink));
  }
  if (m->editedAt) add(label("已编辑 ", 11, ink));
  if (row_rules::silentMark(*m)) add(Gtk::make_managed<KvIcon>("notifications_off", 12, ink));
  add(Gtk::make_managed<KvLabel>(format::hm(m->createdAt), brand::kvTabular({.color = ink, .fontSize = 11})));
  switch (delivery_) {
    case Delivery::none: break;
    case Delivery::sending: add(Gtk::make_managed<KvIcon>("schedule", 13, ink)); break;
    case Delivery::failed: {
      // Only the failed mark can be tapped. Moving `retry` out is fine because one case at most
      // runs for each Meta.
      auto* mark = Gtk::make_managed<KvTap>(std::move(retry));
      mark->get_style_context()->add_class("kv-retry-mark");
      mark->add(*Gtk::make_managed<KvIcon>("error", 14, KvRole::red));
      add(mark);
      break;
    }
    case Delivery::sent: add(Gtk::make_managed<KvIcon>("done", 14, ink)); break;
    case Delivery::read:
      // A read mark differs from a sent one by its double tick and, off pictures, by the accent
      // color. On a picture it stays white like the rest of the line.
      add(Gtk::make_managed<KvIcon>("done_all", 14, onMedia ? KvInk(KvColor::hex(0xFFFFFF)) : KvInk(KvRole::accent)));
      break;
  }
  show_all();
}

// The order in the body matters: mediaOnly_ depends on bare_ and on members set in the initializer
// list, the fill depends on both flags, and build() reads all of them, so it comes last. The two
// flags are never both true.
Bubble::Bubble(MessagePtr message, ChatPtr chat, bool mine, Album album, double maxWidth, BubbleActions actions,
               bool showName, bool tail)
    : Plate(Gtk::ORIENTATION_VERTICAL, nullptr, row_rules::corners(mine, tail)),
      m_(std::move(message)), chat_(std::move(chat)), mine_(mine), album_(std::move(album)), maxWidth_(maxWidth),
      actions_(std::move(actions)), showName_(showName), tail_(tail) {
  get_style_context()->add_class("kv-bubble");
  bare_ = row_rules::bare(*m_);
  mediaOnly_ = !bare_ && row_rules::mediaOnly(*m_, album_, showName_);
  set_halign(mine_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  // The plate starts with no fill. Only ordinary bubbles get one, since bare and media-only forms
  // show their content directly; the hairline goes on other people's bubbles alone.
  if (!bare_ && !mediaOnly_) {
    setFill(role(mine_ ? KvRole::accentSoft : KvRole::surface));
    if (!mine_) setBorder(role(KvRole::hairline));
  }
  build();
}

// Can be run again at any time, as the old children are cleared first. Widgets held from an
// earlier build must not be used afterwards.
void Bubble::build() {
  kvClear(*this);
  if (bare_) buildBare();
  else buildBubble();
  // GTK 3 widgets start hidden, so each rebuild has to show the new children.
  show_all();
}

void Bubble::setMaxWidth(double w) {
  // An unchanged limit returns at once; otherwise each layout pass that repeats the same width
  // would throw away and rebuild the whole tree.
  if (w == maxWidth_) return;
  maxWidth_ = w;
  // Pictures are sized from the limit: build them again.
  build();
  queue_resize();
}

// Caps the natural width at the limit, so long text wraps instead of widening the row. The extra 6
// are the margins of 3 that buildBubble puts on each side of a picture: with a limit of 300, an
// ordinary bubble may take 306 and a bare or media-only one 300.
void Bubble::get_preferred_width_vfunc(int& min, int& nat) const {
  Plate::get_preferred_width_vfunc(min, nat);
  const int cap = int(maxWidth_ + (mediaOnly_ || bare_ ? 0 : 6));
  nat = std::min(nat, cap);
  // GTK requires the minimum not to exceed the natural width, so the minimum follows when the cap
  // has cut below it.
  min = std::min(min, nat);
}

void Bubble::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  Plate::get_preferred_height_for_width_vfunc(width, min, nat);
}

// Sets all four margins, replacing any set before. The arguments run top, bottom, side: pad(w, 6)
// means 6 above, 0 below and 10 at each side.
void Bubble::pad(Gtk::Widget& w, int top, int bottom, int side) {
  w.set_margin_start(side);
  w.set_margin_end(side);
  w.set_margin_top(top);
  w.set_margin_bottom(bottom);
}

// Makes a new line on each call, because a GTK widget can have only one parent. The lambda holds
// copies of the message and callback, not the bubble.
Gtk::Widget* Bubble::meta(bool onMedia) {
  MessagePtr m = m_;
  auto retry = actions_.retryMenu;
  return Gtk::make_managed<Meta>(m_, *chat_, mine_, onMedia, [retry, m] {
    if (retry) retry(m);
  });
}

// Needs m_->replyTo to be set; both callers check it first.
Gtk::Widget* Bubble::replyHeader() {
  const auto r = row_rules::replyHeader(*m_->replyTo);
  auto* block = Gtk::make_managed<Plate>(Gtk::ORIENTATION_VERTICAL, role(KvRole::accent, 0.10), 6);
  block->setBar(role(KvRole::accent), 3);
  block->get_style_context()->add_class("kv-reply-header");
  auto* title = label(r.title, 12, KvRole::accent, 600);
  title->oneLine();
  auto* body = label(r.body, 12, KvRole::ink);
  body->oneLine();
  body->set_opacity(0.8);
  // The title and body share side margins, while the top and bottom ones are set apart below, so
  // no gap opens between the two lines.
  for (auto* l : {title, body}) {
    l->set_margin_start(9);
    l->set_margin_end(8);
    block->pack_start(*l, Gtk::PACK_SHRINK);
  }
  title->set_margin_top(4);
  body->set_margin_bottom(4);
  const int64_t seq = m_->replyTo->seq;
  auto jump = actions_.jumpTo;
  // A tap needs both a target that row_rules marks as tappable and a set jumpTo. Failing either,
  // nullptr makes tappable() return the plain block.
  return tappable(block, r.tappable && jump ? std::function<void()>([jump, seq] { jump(seq); }) : nullptr);
}

Gtk::Widget* Bubble::reactions() {
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_row_spacing(4);
  flow->set_column_spacing(4);
  flow->set_homogeneous(false);
  flow->set_max_children_per_line(12);
  flow->get_style_context()->add_class("kv-reactions");
  for (const auto& r : m_->reactions) {
    // The user's own reactions get the strong accent fill with white text, the others a faint ink
    // fill with ink text.
    auto* chip = Gtk::make_managed<Plate>(Gtk::ORIENTATION_HORIZONTAL,
                                          r.me ? role(KvRole::accent, 0.85) : role(KvRole::ink, 0.08), 12);
    auto* text = label(row_rules::reactionText(r), 12, r.me ? KvInk(KvColor::hex(0xFFFFFF)) : KvInk(KvRole::ink));
    pad(*text, 2, 2, 8);
    chip->pack_start(*text, Gtk::PACK_SHRINK);
    MessagePtr m = m_;
    auto react = actions_.react;
    // The emoji is copied, since `r` is a reference into the message's list and the lambda
    // outlives this loop.
    const std::string emoji = r.emoji;
    flow->add(*tappable(chip, react ? std::function<void()>([react, m, emoji] { react(m, emoji); }) : nullptr));
  }
  // A FlowBox wraps each added widget in a child of its own. Aligning those wrappers keeps short
  // chips from stretching to the width of their column.
  for (auto* child : flow->get_children()) child->set_halign(Gtk::ALIGN_START);
  return flow;
}

// With no bubble around them, the parts are aligned one by one to the sender's side: reply header,
// body, meta pill, then reactions.
void Bubble::buildBare() {
  auto align = mine_ ? Gtk::ALIGN_END : Gtk::ALIGN_START;
  if (m_->replyTo) {
    auto* r = replyHeader();
    r->set_halign(align);
    r->set_margin_bottom(2);
    pack_start(*r, Gtk::PACK_SHRINK);
  }
  Gtk::Widget* body = nullptr;
  const std::string& k = m_->kind;
  if (k == "sticker") {
    if (m_->media.empty()) {
      // A sticker without media still takes its 128 by 128 square, so the row keeps the size it
      // would have with the picture.
      body = kvGap(128);
      body->set_size_request(128, 128);
    } else {
      body = Gtk::make_managed<StickerView>(m_->media.front(), 128);
    }
    // A missing sticker object reads as empty through mapOr, and a set_id of 0 counts as having no
    // set. The sheet also waits until the message has been sent.
    const int64_t setId = _int(at(mapOr(m_->sticker), "set_id"));
    if (setId != 0 && m_->localStatus == LocalStatus::sent)
      body = tappable(body, [this, setId] { detach(stickers::showStickerSetSheet(*this, setId)); });
  } else if (k == "dice") {
    body = Gtk::make_managed<DiceView>(mapOr(m_->dice), KvRole::ink);
  } else if (k == "video_note") {
    if (m_->media.empty()) {
      // Stands in for a video note without media: a circle of radius 100 about (100, 100), which
      // just fills the 200 by 200 canvas.
      body = Gtk::make_managed<KvCanvas>(200, 200, [](const auto& cr, int, int, const KvColors& p) {
        brand_paint::setColor(cr->cobj(), p.raised);
        cr->arc(100, 100, 100, 0, 2 * M_PI);
        cr->fill();
      });
    } else {
      MessagePtr m = m_;
      auto open = actions_.openMedia;
      body = Gtk::make_managed<MediaTile>(m_, m_->media.front(), 200, std::pair{200, 200}, [open, m] {
        if (open) open(m, {});
      }, 100);
    }
  } else {
    // Any other bare kind is drawn as its text in large type.
    body = label(m_->text, 32, KvRole::ink);
  }
  body->set_halign(align);
  pack_start(*body, Gtk::PACK_SHRINK);
  // There is no bubble fill behind the meta line here, so it gets a faint pill of its own.
  auto* pill = Gtk::make_managed<Plate>(Gtk::ORIENTATION_HORIZONTAL, role(KvRole::ink, 0.08), 10);
  auto* mt = meta(false);
  pad(*mt, 2, 2, 8);
  pill->pack_start(*mt, Gtk::PACK_SHRINK);
  pill->set_halign(align);
  pill->set_margin_top(2);
  pack_start(*pill, Gtk::PACK_SHRINK);
  if (!m_->reactions.empty()) {
    auto* r = reactions();
    r->set_halign(align);
    r->set_margin_top(4);
    pack_start(*r, Gtk::PACK_SHRINK);
  }
}

// Returns the widget for the message's kind, or nullptr when there is none: plain text, an unknown
// kind, or a picture, voice, file or poll without its data. buildBubble then goes on with just the
// text and meta.
Gtk::Widget* Bubble::content() {
  const std::string& k = m_->kind;
  MessagePtr m = m_;
  const auto& a = actions_;
  if (k == "photo" || k == "video" || k == "gif") {
    if (!album_.empty()) {
      auto open = a.openMedia;
      // The album is copied into the lambda so that a tap on one picture hands over the whole
      // group; a single picture passes an empty album.
      Album album = album_;
      return Gtk::make_managed<AlbumGrid>(album_, maxWidth_, [open, album](MessagePtr tapped) {
        if (open) open(tapped, album);
      });
    }
    if (m_->media.empty()) return nullptr;
    auto open = a.openMedia;
    return Gtk::make_managed<MediaTile>(m_, m_->media.front(), maxWidth_, std::nullopt, [open, m] {
      if (open) open(m, {});
    }, 12);
  }
  if (k == "voice" && !m_->media.empty()) {
    const MediaInfo& media = m_->media.front();
    std::optional<std::string> url;
    // Only media with a nonzero id is looked up. Without a resolved address the voice view is
    // still built, with no url.
    if (media.id != 0)
      if (auto r = media_views::resolvedMedia(media)) url = r->url;
    return Gtk::make_managed<VoiceView>(media, url, KvRole::ink, KvRole::accent);
  }
  if (k == "file" && !m_->media.empty()) return Gtk::make_managed<FileView>(m_, m_->media.front(), KvRole::ink, KvRole::accent, a.openFile);
  if (k == "location") return Gtk::make_managed<LocationView>(mapOr(m_->location), KvRole::ink, KvRole::accent, a.openLocation);
  if (k == "contact") return Gtk::make_managed<ContactCard>(mapOr(m_->contact), KvRole::ink, a.openUser);
  if (k == "card") {
    auto url = a.textTaps.url;
    return Gtk::make_managed<ShareCardView>(mapOr(m_->card), KvRole::ink, KvRole::accent,
                                            url ? std::function<void(const std::string&)>(url) : nullptr);
  }
  if (k == "poll" && m_->poll) {
    auto vote = a.vote;
    auto close = a.closePoll;
    auto voters = a.pollVoters;
    // With no vote callback the task simply ends. Closing is offered only on the user's own polls,
    // and an unset callback is passed as nullptr, not as a lambda that does nothing.
    return Gtk::make_managed<PollView>(
        m_, KvRole::ink, KvRole::accent,
        [vote, m](std::vector<int64_t> options) -> Task<void> {
          if (vote) co_await vote(m, std::move(options));
        },
        mine_ && close ? std::function<void()>([close, m] { close(m); }) : nullptr,
        voters ? std::function<void()>([voters, m] { voters(m); }) : nullptr);
  }
  if (k == "call") {
    const Json& call = mapOr(m_->call);
    const bool missed = row_rules::missedCall(*m_, mine_);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    const bool video = lenient::flag(at(call, "video"));
    line->pack_start(*Gtk::make_managed<KvIcon>(video ? "videocam" : "call", 18, missed ? KvRole::red : KvRole::accent),
                     Gtk::PACK_SHRINK);
    line->pack_start(*label(format::callLabel(m_->call, mine_), 14, missed ? KvRole::red : KvRole::ink), Gtk::PACK_SHRINK);
    line->get_style_context()->add_class(missed ? "kv-call-missed" : "kv-call");
    pad(*line, 8, 2);
    auto call_ = a.call;
    // This lambda is never empty, so a call line always gets a tap area and the callback is
    // checked at the tap instead.
    return tappable(line, [call_, m] {
      if (call_) call_(m);
    });
  }
  return nullptr;
}

// Packs the parts in reading order. The meta line goes over the picture, into the end of the text,
// or on a line of its own, depending on mediaOnly_ and hasText.
void Bubble::buildBubble() {
  const auto& a = actions_;
  if (showName_ && m_->sender) {
    auto* name = label(ChatStore::instance().nameOf(m_->sender), 12,
                       row_rules::nameColor(m_->sender->id, kv_style::isDark()), 600);
    name->oneLine();
    auto open = a.openUser;
    const int64_t id = m_->sender->id;
    auto* w = tappable(name, open ? std::function<void()>([open, id] { open(id); }) : nullptr);
    w->get_style_context()->add_class("kv-sender-name");
    pad(*w, 6);
    pack_start(*w, Gtk::PACK_SHRINK);
  }
  // The posting chat is named only for a message sent as a chat outside a channel.
  if (const std::string posting = row_rules::postingChat(*m_, *chat_); m_->asChat && !chat_->isChannel() && m_->senderChat) {
    auto* l = label(posting, 12, KvRole::accent, 600);
    pad(*l, 6);
    pack_start(*l, Gtk::PACK_SHRINK);
  }
  if (m_->forward) {
    const auto f = row_rules::forwardHeader(*m_->forward);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    line->pack_start(*Gtk::make_managed<KvIcon>("forward", 14, KvRole::accent), Gtk::PACK_SHRINK);
    auto* text = label(f.text, 12, KvRole::accent, 600);
    text->oneLine();
    line->pack_start(*text, Gtk::PACK_SHRINK);
    auto open = a.openUser;
    // The header can be tapped only when the forward carries a user id. The id is read from the
    // optional in that arm alone, so an empty one is never dereferenced.
    auto* w = tappable(line, f.userId && open ? std::function<void()>([open, id = *f.userId] { open(id); }) : nullptr);
    w->get_style_context()->add_class("kv-forward-header");
    pad(*w, 6);
    pack_start(*w, Gtk::PACK_SHRINK);
  }
  if (m_->replyTo) {
    auto* r = replyHeader();
    pad(*r, 6, 0, 8);
    // Replaces the start alignment that tappable() set, so the reply block spans the bubble's
    // width.
    r->set_halign(Gtk::ALIGN_FILL);
    pack_start(*r, Gtk::PACK_SHRINK);
  }
  const row_rules::Caption caption = row_rules::captionOf(*m_, album_);
  // A text message counts as having text even when it is empty, so its meta line still goes
  // through the text view. Other kinds need a caption.
  const bool hasText = m_->kind == "text" || !caption.text->empty();
  if (Gtk::Widget* c = content()) {
    if (mediaOnly_) {
      // The overlay lets the meta pill lie on the picture's lower end corner without adding
      // height.
      auto* over = Gtk::make_managed<Gtk::Overlay>();
      over->add(*c);
      // The pill ignores the palette: its dark tint has to set off the white meta text in both
      // light and dark themes.
      auto* pill = Gtk::make_managed<Plate>(Gtk::ORIENTATION_HORIZONTAL, [](const KvColors&) {
        return KvColor::hex(0x000000).withAlpha(0.45);
      }, 10);
      pill->get_style_context()->add_class("kv-on-media-meta");
      auto* mt = meta(true);
      pad(*mt, 2, 2, 7);
      pill->pack_start(*mt, Gtk::PACK_SHRINK);
      pill->set_halign(Gtk::ALIGN_END);
      pill->set_valign(Gtk::ALIGN_END);
      pill->set_margin_end(6);
      pill->set_margin_bottom(6);
      over->add_overlay(*pill);
      pack_start(*over, Gtk::PACK_SHRINK);
    } else {
      const bool media = m_->kind == "photo" || m_->kind == "video" || m_->kind == "gif";
      // Leaves a thin rim of bubble color round the picture; get_preferred_width_vfunc allows for
      // it in its cap.
      if (media) pad(*c, 3, 3, 3);
      pack_start(*c, Gtk::PACK_SHRINK);
    }
  }
  if (hasText) {
    // The meta widget is handed to the text view, which places it, so it must not be packed here
    // as well.
    auto* text = text_view::make(*caption.text, *caption.entities, MessageTextStyle{}, a.textTaps, meta(false));
    pad(*text, 5, 6);
    pack_start(*text, Gtk::PACK_SHRINK);
    if (m_->kind == "text" && m_->preview && m_->preview->is_object()) {
      auto url = a.textTaps.url;
      auto* card = Gtk::make_managed<LinkPreviewCard>(*m_->preview, KvRole::ink, KvRole::accent,
                                                      url ? std::function<void(const std::string&)>(url) : nullptr);
      pad(*card, 0, 6, 6);
      pack_start(*card, Gtk::PACK_SHRINK);
    }
  } else if (!mediaOnly_) {
    // Reached when there is no text to carry the meta line and no picture it lies on.
    auto* mt = meta(false);
    mt->set_halign(Gtk::ALIGN_END);
    pad(*mt, 2, 5, 9);
    pack_start(*mt, Gtk::PACK_SHRINK);
  }
  if (m_->signature && !m_->signature->empty()) {
    auto* sig = label("— " + *m_->signature, 12, KvRole::secondary);
    pad(*sig, 0, 6);
    pack_start(*sig, Gtk::PACK_SHRINK);
  }
  if (!m_->reactions.empty()) {
    auto* r = reactions();
    pad(*r, 0, 8, 8);
    pack_start(*r, Gtk::PACK_SHRINK);
  }
}

}  // namespace chat
