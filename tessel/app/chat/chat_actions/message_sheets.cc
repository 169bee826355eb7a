#include "app/chat/chat_actions/message_sheets.h"

#include <memory>

#include "runtime/clipboard.h"
#include "runtime/overlay.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/start/start_dialog.h"

namespace chat {

namespace message_sheets {

namespace {

Gtk::Widget* entryRow(const ActionEntry& e, const std::function<void(std::string)>& choose) {
  const KvInk ink = e.danger ? KvInk(KvRole::red) : KvInk(KvRole::ink);
  const bool outlined = e.icon.ends_with("_outlined");
  const std::string icon = outlined ? e.icon.substr(0, e.icon.size() - 9) : e.icon;
  auto* row = Gtk::make_managed<KvTap>([choose, value = e.value] { choose(value); });
  row->get_style_context()->add_class("kv-action-entry");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  box->set_margin_start(20);
  box->set_margin_end(20);
  box->set_margin_top(13);
  box->set_margin_bottom(13);
  box->pack_start(*Gtk::make_managed<KvIcon>(icon, 22, e.danger ? ink : KvInk(KvRole::secondary), outlined),
                  Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<KvLabel>(e.label, brand::kvSans(15, {ink, {}, {}}));
  label->set_halign(Gtk::ALIGN_START);
  box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  row->add(*box);
  return row;
}

Gtk::Widget* emojiRow(const std::vector<std::string>& emoji, const std::function<void(std::string)>& choose) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->get_style_context()->add_class("kv-reaction-row");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_margin_start(14);
  row->set_margin_end(14);
  row->set_margin_top(10);
  row->set_margin_bottom(6);
  for (const auto& e : emoji) {
    auto* tap = Gtk::make_managed<KvTap>([choose, e] { choose("react:" + e); });
    tap->get_style_context()->add_class("kv-reaction-pick");
    auto* label = Gtk::make_managed<KvLabel>(e, brand::kvSans(20, {}));
    label->set_size_request(40, 40);
    tap->add(*label);
    row->pack_start(*tap, Gtk::PACK_SHRINK);
  }
  scroller->add(*row);
  int nat = 0, min = 0;
  row->get_preferred_height(min, nat);
  scroller->set_min_content_height(std::max(nat, 50));
  return scroller;
}

Gtk::Box* column() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->set_margin_top(6);
  box->set_margin_bottom(10);
  return box;
}

}  // namespace

Gtk::Widget* actionSheetContent(const ActionSheet& sheet, std::function<void(std::string)> choose) {
  auto* box = column();
  box->get_style_context()->add_class("kv-message-actions");
  if (!sheet.emoji.empty()) {
    box->pack_start(*emojiRow(sheet.emoji, choose), Gtk::PACK_SHRINK);
    box->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  }
  for (const auto& e : sheet.entries) box->pack_start(*entryRow(e, choose), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<start_dialog::FitScroll>(*box);
  scroller->show_all();
  return scroller;
}

Gtk::Widget* retrySheetContent(const std::string& localError, std::function<void(std::string)> choose) {
  auto* box = column();
  box->get_style_context()->add_class("kv-retry-menu");
  if (!localError.empty()) {
    auto* err = Gtk::make_managed<KvLabel>("没发出去:" + localError, brand::kvSans(14, {KvRole::red, {}, {}}));
    err->set_line_wrap(true);
    err->set_halign(Gtk::ALIGN_START);
    err->property_margin() = 18;
    box->pack_start(*err, Gtk::PACK_SHRINK);
  }
  box->pack_start(*entryRow({"retry", "重新发送", "refresh"}, choose), Gtk::PACK_SHRINK);
  box->pack_start(*entryRow({"drop", "删除", "delete_outline"}, choose), Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

}  // namespace message_sheets

namespace {

Task<std::optional<std::string>> showChoices(Gtk::Widget& context,
                                            std::function<Gtk::Widget*(std::function<void(std::string)>)> build) {
  Returns<std::string> result;
  auto shown = responsive::kvShowSheet<std::string>(context, result, [build, result] {
    return build([result](std::string value) { result.close(std::move(value)); });
  });
  co_return co_await shown;
}

KvLabel* small(const std::string& text) {
  auto* label = Gtk::make_managed<KvLabel>(text, brand::kvSans(13, {KvRole::ink, {}, 1.5}));
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_halign(Gtk::ALIGN_START);
  label->set_xalign(0);
  return label;
}

class SheetDialogs : public ActionDialogs {
 public:
  Task<std::optional<std::string>> actionSheet(const PageContext& ctx, const ActionSheet& sheet) override {
    return showChoices(ctx.overlay(), [sheet](auto choose) { return message_sheets::actionSheetContent(sheet, choose); });
  }

  Task<std::optional<std::string>> retrySheet(const PageContext& ctx, const std::string& localError) override {
    return showChoices(ctx.overlay(), [localError](auto choose) { return message_sheets::retrySheetContent(localError, choose); });
  }

  Task<std::optional<bool>> confirmDelete(const PageContext& ctx, const DeletePrompt& prompt) override {
    overlay::Host* host = &ctx.overlay();
    auto ticked = std::make_shared<bool>(prompt.checkedAtStart);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    if (prompt.checkbox) {
      auto* box = Gtk::make_managed<Gtk::CheckButton>(*prompt.checkbox);
      box->get_style_context()->add_class("kv-delete-for-all");
      box->set_active(*ticked);
      box->signal_toggled().connect([box, ticked] { *ticked = box->get_active(); });
      content->pack_start(*box, Gtk::PACK_SHRINK);
    }
    Returns<bool> result;
    auto* cancel = kvButton("取消", "text", [result] { result.close(false); });
    auto* remove = kvButton("删除", "filled", [result] { result.close(true); });
    // The destructive action is filled in the palette's red.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { background-color: " + kv_style::paletteOf(ctx.overlay()).red.css() + "; }");
    remove->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    remove->get_style_context()->add_class("kv-danger-filled");
    auto* dialog = Gtk::make_managed<KvDialog>(start_dialog::title(prompt.title), *content,
                                               std::vector<Gtk::Widget*>{cancel, remove});
    dialog->get_style_context()->add_class("kv-delete-dialog");
    dialog->show_all();
    const overlay::DialogOptions options = start_dialog::options();
    auto shown = host->showDialog(dialog, result, options);
    const std::optional<bool> confirmed = co_await shown;
    if (confirmed != true) co_return std::nullopt;
    co_return *ticked;
  }

  Task<std::optional<std::string>> alert(const PageContext& ctx, const std::string& text) override {
    overlay::Host* host = &ctx.overlay();
    auto* label = small(text);
    label->set_selectable(true);
    Returns<std::string> result;
    auto* dialog = Gtk::make_managed<KvDialog>(
        nullptr, *label,
        std::vector<Gtk::Widget*>{kvButton("复制", "text", [result] { result.close("copy"); }),
                                  kvButton("好", "filled", [result] { result.close("ok"); })});
    dialog->get_style_context()->add_class("kv-bot-alert");
    dialog->show_all();
    const overlay::DialogOptions options = start_dialog::options();
    auto shown = host->showDialog(dialog, result, options);
    const std::optional<std::string> closed = co_await shown;
    if (closed == "copy") co_return closed;
    co_return std::nullopt;
  }

  Task<bool> confirmBrowser(const PageContext& ctx, const std::string& host) override {
    overlay::Host* overlayHost = &ctx.overlay();
    auto* content = small("将用浏览器打开:\n" + host + "\n\n这个网页不归Corvane管。");
    auto shown = start_dialog::show(*overlayHost, "打开链接", *content, start_dialog::noYes("取消", "打开"));
    const std::optional<bool> answer = co_await shown;
    co_return answer == true;
  }

  void copy(const std::string& text) override { clipboard::setText(text); }
};

}  // namespace

ActionDialogs& sheetDialogs() {
  static SheetDialogs dialogs;
  return dialogs;
}

}  // namespace chat
