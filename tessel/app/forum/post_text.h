// A post's text as one layout: tags, mentions and links as tappable runs in the link
// colour, the rest plain; optionally cut after some lines with an ellipsis. And the
// forum's one way to open a link from a post or a card.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/forum/entities.h"
#include "app/forum/models.h"
#include "runtime/task.h"
#include "shared/kit/message_text.h"
#include "shared/kit/page_context.h"

namespace forum {

struct PostTextStyle {
  double size = 14;
  double height = 1.55;
  int maxLines = 0;  // 0: no limit
};

class PostText : public chat::MessageText {
 public:
  PostText(PageContext ctx, const std::string& text, const FEntities& entities, PostTextStyle style = {});

  const std::vector<FSegment>& segments() const { return segments_; }
  // The action of a tapped run.
  Task<void> _tap(FSegment segment);

 private:
  PostText(PageContext ctx, const std::string& text, std::vector<FSegment> segments, FEntities entities,
           PostTextStyle style);
  bool onRunTap(const rich_text::Tap& tap);

  PageContext ctx_;
  FEntities entities_;
  std::vector<FSegment> segments_;
};

// The runs a post text draws: one span a segment, tappable unless plain.
std::vector<rich_text::Span> postTextSpans(const std::vector<FSegment>& segments);

}  // namespace forum

namespace post_text {

// A forum post or tag link opens in the app; any other asks "要打开这个链接吗?" first and
// leaves through the URL launcher, which lets only http, https, mailto and tel out.
Task<void> openForumOutLink(PageContext ctx, Gtk::Widget& context, std::string url);

}  // namespace post_text
