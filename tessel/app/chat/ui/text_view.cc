/*
 * Joins a message text to the shared view by two callbacks, one for its spans and one for its
 * taps.
 */
#include "app/chat/ui/text_view.h"

#include "app/chat/ui/rich_text.h"

namespace text_view {

chat::MessageText* make(std::string text, std::vector<chat::MsgEntity> entities, chat::MessageTextStyle style,
                        chat::TextTapHandlers handlers, Gtk::Widget* trailing) {
  // Captures copies, since the parameters end with this call and the text is moved into the view
  // below.
  auto spans = [text, entities, handlers](bool revealed) {
    return rich_text::buildSpans(text, entities, handlers, revealed);
  };
  auto onTap = [handlers](const rich_text::Tap& tap) { return rich_text::dispatch(tap, handlers); };
  return Gtk::make_managed<chat::MessageText>(std::move(text), std::move(spans), style, std::move(onTap), trailing);
}

}  // namespace text_view
