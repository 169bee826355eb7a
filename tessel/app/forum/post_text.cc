/*
 * Turns a post's segments into tappable spans and carries out the tap on each kind. The segment
 * list is the shared key: postTextSpans stores a segment's index in its tap, and onRunTap uses
 * that index to find the segment again and hand it to _tap. Tags and mentions go to pages of the
 * app, while links go through openForumOutLink, which tries the app's own routes before it asks
 * the user and calls the launcher.
 */
#include "app/forum/post_text.h"


#include <algorithm>

#include "app/forum/common.h"
#include "app/forum/link_rules.h"
#include "app/forum/nav.h"
#include "runtime/text.h"
#include "runtime/url_launcher.h"
#include "runtime/widget_watch.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/responsive.h"

namespace forum {

namespace {

rich_text::TapKind tapKindOf(FSegmentKind k) {
  switch (k) {
    case FSegmentKind::tag: return rich_text::TapKind::hashtag;
    case FSegmentKind::mention: return rich_text::TapKind::mention;
    default: return rich_text::TapKind::url;
  }
}

std::string withoutHashes(std::string s) {
  std::erase(s, '#');
  return s;
}

}  // namespace

// Spans keep the order and the offsets of the segments, both the character and the byte pair, so
// span i always describes segment i.
std::vector<rich_text::Span> postTextSpans(const std::vector<FSegment>& segments) {
  std::vector<rich_text::Span> spans;
  spans.reserve(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    const FSegment& s = segments[i];
    rich_text::Span span{s.start, s.end, s.byteStart, s.byteEnd, {}, std::nullopt};
    if (s.kind != FSegmentKind::plain) {
      span.style.link = true;
      // The segment's index rides along: two runs of one value still tell themselves apart.
      span.tap = rich_text::Tap{tapKindOf(s.kind), s.value, static_cast<int64_t>(i)};
    }
    spans.push_back(std::move(span));
  }
  return spans;
}

// Splits the text once, then delegates, so that the spans given to the base and the stored
// segments_ come from the same list.
PostText::PostText(PageContext ctx, const std::string& text, const FEntities& entities, PostTextStyle style)
    : PostText(std::move(ctx), text, forumSegments(text, entities), entities, style) {}

// The base is initialised before the members, so the spans are computed from segments before it is
// moved into segments_. Swapping the two roles would build the text from an empty list.
PostText::PostText(PageContext ctx, const std::string& text, std::vector<FSegment> segments, FEntities entities,
                   PostTextStyle style)
    : chat::MessageText(
          text, [spans = postTextSpans(segments)](bool) { return spans; },
          chat::MessageTextStyle{style.size, style.height, KvRole::ink, KvRole::blue, style.maxLines},
          [this](const rich_text::Tap& tap) { return onRunTap(tap); }),
      ctx_(std::move(ctx)),
      entities_(std::move(entities)),
      segments_(std::move(segments)) {
  get_style_context()->add_class("f-post-text");
  if (text.empty()) {
    // Without this a parent's show_all would bring the empty label back, along with the spacing
    // around it.
    set_no_show_all(true);
    hide();
  }
}

// The userId field holds a segment index here, not a user. An index beyond the list is reported as
// not handled.
bool PostText::onRunTap(const rich_text::Tap& tap) {
  const auto i = static_cast<size_t>(tap.userId);
  if (i >= segments_.size()) return false;
  detach(_tap(segments_[i]));
  return true;
}

// The segment is taken by value because the coroutine may outlive the caller's reference while a
// link is being opened.
Task<void> PostText::_tap(FSegment segment) {
  switch (segment.kind) {
    case FSegmentKind::tag:
      nav::unawaitedOpen(nav::openTag(ctx_, segment.value, withoutHashes(segment.text)));
      break;
    case FSegmentKind::mention: {
      const auto& ms = entities_.mentions;
      const auto it = std::find_if(ms.begin(), ms.end(), [&](const FMention& m) { return m.username == segment.value; });
      // The text holds a username but the profile page needs an id, which comes from the entities.
      // A name without an entry there does nothing, and neither does a tap on a label no longer on
      // screen.
      if (it != ms.end() && get_mapped()) nav::unawaitedOpen(nav::openForumProfile(ctx_, it->id));
      break;
    }
    case FSegmentKind::link: {
      Task<void> open = post_text::openForumOutLink(ctx_, *this, segment.value);
      co_await std::move(open);
      break;
    }
    case FSegmentKind::plain: break;
  }
}

}  // namespace forum

namespace post_text {

namespace {

// The sheet's answer: true for "打开", none for "取消" or a dismissal.
Task<bool> askToOpen(Gtk::Widget& context, const std::string& url) {
  Returns<bool> answer;
  Task<std::optional<bool>> sheet = responsive::kvShowSheet<bool>(context, answer, [answer, url]() -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->get_style_context()->add_class("f-open-link");
    box->set_margin_start(20);
    box->set_margin_end(20);
    box->set_margin_top(20);
    box->set_margin_bottom(16);
    auto* title = kit_bits::text("要打开这个链接吗?", 16, KvRole::ink, 600);
    title->set_xalign(0);
    auto* shown = kit_bits::text(url, 13, KvRole::secondary, 400, 3);
    shown->set_xalign(0);
    box->pack_start(*title, Gtk::PACK_SHRINK);
    box->pack_start(*shown, Gtk::PACK_SHRINK);
    box->pack_start(*kvButton("打开", "filled", [answer] { answer.close(true); }), Gtk::PACK_SHRINK);
    Gtk::Button* cancel = kvButton("取消", "text", nullptr);
    // Closing without an answer leaves the optional empty, which value_or below turns into false.
    cancel->signal_clicked().connect([cancel] { overlay::Host::close(*cancel); });
    box->pack_start(*cancel, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  });
  const std::optional<bool> yes = co_await std::move(sheet);
  co_return yes.value_or(false);
}

}  // namespace

Task<void> openForumOutLink(PageContext ctx, Gtk::Widget& context, std::string url) {
  // Read leniently: a path of the service ("/forum/p/<id>") opens in the app as written;
  // anything else is made whole first ("a.cn/x" over https), and text that is no link does nothing.
  const std::string written = text::trimmedAscii(url);
  if (nav::handleForumLink(ctx, written)) co_return;
  const std::optional<std::string> link = forum::fOutsideLink(written);
  if (!link) co_return;
  if (nav::handleForumLink(ctx, *link)) co_return;
  // The watch is made before the first wait in the asking flow, because the widget may be gone by
  // the time the sheet or the launcher answers.
  const WidgetWatch watch(context);
  if (!watch.shown()) co_return;
  Task<bool> asking = askToOpen(context, url);
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  bool opened = false;
  try {
    Task<bool> open = url_launcher::openLink(*link);
    opened = co_await std::move(open);
  } catch (const std::exception&) {
    // A launcher that throws ends in the same toast as one that returns false.
    opened = false;
  }
  if (!opened && watch.shown()) common::fToast(context, "打不开这个链接");
}

}  // namespace post_text
