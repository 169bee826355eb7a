/*
 * Builds the input area of a conversation: a bar for the message being edited or answered, a row
 * with the text entry, and an emoji panel created on demand. The owner pushes targets and bots in
 * through setters, and rebuildBar() and rebuildBotButton() redraw those parts from the stored
 * copies. Text and stickers leave through the ComposerActions callbacks. Cancelling also goes out
 * by callback, so after construction the targets change only through setTargets().
 */
#include "app/chat/conversation/composer.h"

#include "app/chat/store.h"
#include "app/chat/ui/emoji_panel.h"
#include "app/chat/ui/format.h"
#include "runtime/text.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"

namespace chat {

Composer::Composer(ChatPtr chat, std::vector<BotInfo> bots, std::function<void(const BotInfo&)> openWebApp,
                   ComposerActions actions, MessagePtr replyTo, MessagePtr editing, std::function<void()> cancelReply,
                   std::function<void()> cancelEdit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      chat_(std::move(chat)),
      bots_(std::move(bots)),
      openWebApp_(std::move(openWebApp)),
      actions_(std::move(actions)),
      replyTo_(std::move(replyTo)),
      editing_(std::move(editing)),
      cancelReply_(std::move(cancelReply)),
      cancelEdit_(std::move(cancelEdit)) {
  get_style_context()->add_class("conv-composer");
  get_style_context()->add_class("kv-bg-surface");
  bar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar_->set_no_show_all(true);
  pack_start(*bar_, false, false);
  row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row_->set_border_width(8);
  entry_ = Gtk::make_managed<KvField>("说点什么…", true);
  entry_->signal_activate().connect([this] { submit(); });
  // A tap into the field closes the panel, as the keyboard comes back.
  entry_->signal_focus_in_event().connect([this](GdkEventFocus*) {
    // The entry is just taking the focus, so no refocus is asked for. Returning false lets the
    // entry's own focus handling run after this handler.
    closePanel(false);
    return false;
  }, false);
  toggle_ = Gtk::make_managed<KvIconButton>("emoji_emotions", [this] { togglePanel(); },
                                            KvIconButtonOpts{.tooltip = "表情"});
  row_->pack_end(*toggle_, false, false);
  row_->pack_end(*entry_, true, true);
  pack_start(*row_, false, false);
  rebuildBar();
  rebuildBotButton();
  show_all_children();
}

void Composer::setTargets(MessagePtr replyTo, MessagePtr editing) {
  if (replyTo == replyTo_ && editing == editing_) return;
  // Worked out before the moves overwrite editing_. The text is loaded only when a different
  // message starts to be edited, so a call that changes just the reply target keeps what has been
  // typed.
  const bool startsEdit = editing && editing != editing_;
  replyTo_ = std::move(replyTo);
  editing_ = std::move(editing);
  if (startsEdit) entry_->set_text(editing_->text);
  rebuildBar();
}

void Composer::setBots(std::vector<BotInfo> bots) {
  bots_ = std::move(bots);
  rebuildBotButton();
}

void Composer::rebuildBotButton() {
  if (botButton_) {
    row_->remove(*botButton_);  // managed: this destroys it
    botButton_ = nullptr;
  }
  // The first bot with a web_app menu and an app id gets the button; any later one that would
  // qualify gets none.
  for (const auto& bot : bots_) {
    if (bot.menuType != "web_app" || bot.menuAppId.empty()) continue;
    const std::string label = bot.menuText.empty() ? "打开" : bot.menuText;
    auto* b = Gtk::make_managed<Gtk::Button>(label);
    // bot is captured by value, because setBots() replaces the vector that the loop reference
    // points into.
    b->signal_clicked().connect([this, bot] {
      if (openWebApp_) openWebApp_(bot);
    });
    row_->pack_start(*b, false, false);
    b->show();
    botButton_ = b;
    break;
  }
}

void Composer::rebuildBar() {
  for (auto* w : bar_->get_children()) bar_->remove(*w);  // managed: each is destroyed
  const MessagePtr& target = editing_ ? editing_ : replyTo_;
  if (!target) {
    bar_->hide();
    return;
  }
  bar_->set_border_width(6);
  auto* icon = Gtk::make_managed<KvIcon>(editing_ ? "edit" : "reply", 20, KvRole::accent);
  const std::string title =
      editing_ ? "编辑消息" : "回复 " + ChatStore::instance().nameOf(replyTo_->sender, "");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* head = Gtk::make_managed<KvLabel>(title, brand::kvSans(13, {KvRole::accent, 600, {}}));
  head->oneLine();
  auto* preview = Gtk::make_managed<KvLabel>(format::previewOf(*target), brand::kvSans(13, {KvRole::secondary, {}, {}}));
  preview->oneLine();
  texts->pack_start(*head, false, false);
  texts->pack_start(*preview, false, false);
  KvIconButtonOpts o;
  o.tooltip = "取消";
  // Cancelling an edit also throws away the text in the entry, while cancelling a reply keeps the
  // draft.
  auto* close = Gtk::make_managed<KvIconButton>("close", [this] {
    if (editing_) {
      entry_->set_text("");
      if (cancelEdit_) cancelEdit_();
    } else if (cancelReply_) {
      cancelReply_();
    }
  }, o);
  bar_->pack_start(*icon, false, false);
  bar_->pack_start(*texts, true, true);
  bar_->pack_end(*close, false, false);
  bar_->show_all();
}

void Composer::togglePanel() {
  if (panel_) {
    closePanel(true);
    return;
  }
  panel_ = Gtk::make_managed<ExpressionPanel>(
      [this](const std::string& e) { insert(e); }, [this] { backspace(); },
      [this](const StickerItem& s) {
        if (actions_.sendSticker) detach(actions_.sendSticker(s));
      },
      chat_ && chat_->can("send_stickers"));
  pack_start(*panel_, false, false);
  panel_->show_all();
  toggle_->icon().setIcon("keyboard");
  toggle_->set_tooltip_text("键盘");
  toggle_->get_accessible()->set_name("键盘");
  // Moves the focus off the entry, so that a later tap into it raises a focus-in event and closes
  // the panel.
  toggle_->grab_focus();
}

void Composer::closePanel(bool refocus) {
  if (!panel_) return;
  remove(*panel_);  // managed: this destroys it, so it opens on the emoji face again
  // Cleared before the focus moves: the entry's focus-in handler calls closePanel(false), which
  // then returns at once.
  panel_ = nullptr;
  toggle_->icon().setIcon("emoji_emotions");
  toggle_->set_tooltip_text("表情");
  toggle_->get_accessible()->set_name("表情");
  if (refocus) entry_->grab_focus_without_selecting();
}

void Composer::insert(const std::string& s) {
  int start = 0, end = 0;
  if (entry_->get_selection_bounds(start, end)) entry_->delete_text(start, end);
  else start = entry_->get_position();
  // insert_text() takes the length in bytes but the position in characters, and moves the position
  // past the new text. A four-byte emoji inserted at 3 leaves it at 4, where the cursor goes.
  int at = start;
  entry_->insert_text(s, static_cast<int>(s.size()), at);
  entry_->set_position(at);
}

void Composer::backspace() {
  int start = 0, end = 0;
  const int cursor = entry_->get_selection_bounds(start, end) ? end : entry_->get_position();
  if (cursor <= 0) return;
  const Glib::ustring all = entry_->get_text();
  // Entry positions count code points, and one visible character may span several. With "a" and a
  // thumbs-up with a skin tone before a cursor at 3, the last cluster has two code points, so from
  // is 1 and both go together.
  const std::vector<std::string> before = text::splitClusters(all.substr(0, size_t(cursor)).raw());
  if (before.empty()) return;
  const int from = cursor - static_cast<int>(g_utf8_strlen(before.back().c_str(), -1));
  entry_->delete_text(from, cursor);
  entry_->set_position(from);
}

void Composer::submit() {
  const std::string text = entry_->get_text();
  // Blank text returns before the entry is cleared; other text goes out with its outer spaces
  // kept.
  if (text.find_first_not_of(" \t\n") == std::string::npos) return;
  entry_->set_text("");
  if (editing_) {
    if (actions_.edit) detach(actions_.edit(editing_, text, {}));
  } else if (actions_.sendText) {
    detach(actions_.sendText(text, {}, false));
  }
}

}  // namespace chat
