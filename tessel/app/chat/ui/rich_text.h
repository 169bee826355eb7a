// A message text with its entities as styled spans: the segments between entity edges,
// each with the look of every entity over it and at most one tap. Pure; MessageText
// turns the spans into one Pango layout. Offsets count UTF-16 units as the entities do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "shared/kit/text_spans.h"

namespace chat {
struct TextTapHandlers;
}

namespace rich_text {

// The entities with the bot commands found in the plain text added after them (the
// same list when none is found). Code, links and mentions keep their text.
std::vector<chat::MsgEntity> withBotCommands(const std::string& text, const std::vector<chat::MsgEntity>& entities);

// The spans of `text`: one plain span without valid entities. A tap names its whole
// entity's text, also where another entity cuts it. `handlers` decide what is tappable
// (and a set botCommand switches command detection on).
std::vector<Span> buildSpans(const std::string& text, const std::vector<chat::MsgEntity>& entities,
                             const chat::TextTapHandlers& handlers, bool revealed);

// Hands a tap to its handler (reveal is the text's own business: returns false for it).
bool dispatch(const Tap& tap, const chat::TextTapHandlers& handlers);

}  // namespace rich_text
