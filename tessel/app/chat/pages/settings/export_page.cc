/*
 * Draws the data export page from an ExportState and rebuilds the whole content whenever that
 * state reports a change. The constructor draws once, then starts the first load; later redraws go
 * through the idle scheduler. Until a first reply arrives the page shows a spinner or an error
 * with a retry; after that it shows the explanation, the running job or the start button, and the
 * last archive if there is one. Button handlers hold the shared state and not the page, so a
 * request they start can outlive the widgets.
 */
#include "app/chat/pages/settings/export_page.h"

#include "app/chat/pages/common/page_snack.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/models/chat_lenient.h"

namespace export_page {

namespace lenient = chat::lenient;

namespace {

KvLabel* text(const std::string& s, double size, KvInk ink, int weight = 400, std::optional<double> height = {}) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {ink, {}, height}).withWeight(weight));
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

const char* const kWhat =
    "· 你现在还能看到的全部聊天记录,每个会话一个 JSON 文件\n"
    "· 消息里的图片、视频、语音、文件(总量最多 2GB,超出的只列名字)\n"
    "· 你的资料、联系人、拉黑名单\n"
    "· 你的投稿:标题简介等信息,和每 P 最高清晰度的视频文件\n"
    "\n"
    "你清空过的、入群前看不到的、自己隐藏掉的消息不会出现在里面。24 小时内只能导出一次。";

}  // namespace

ExportPage::ExportPage(const PageContext& ctx)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("导出我的数据");
        o.maxWidth = 720;
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<ExportState>()) {
  get_style_context()->add_class("kv-export-page");
  // The cast relies on body() being the vertical box made for the base class above.
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // Drawn directly and not through the scheduler, so the spinner is in place before the load
  // starts.
  redraw();
  detach(state_->_load());
}

// Only the poll stops; a start already sent and the server's job go on.
ExportPage::~ExportPage() { state_->close(); }

// A status outranks an error: when a later poll fails, the content from the last good reply stays
// up and the error is not drawn. The error view is for a page that has never had a status.
void ExportPage::redraw() {
  const ExportState& s = *state_;
  Gtk::Widget* w = nullptr;
  if (!s.status && !s.error) {
    w = page_kit::spinner();
  } else if (!s.status) {
    auto state = state_;
    w = Gtk::make_managed<KvError>(s.error, [state] {
      // With neither error nor status set, the redraw this triggers shows the spinner again while
      // the retry runs.
      state->error.reset();
      state->changed.emit();
      detach(state->_load());
    });
  } else {
    w = page_kit::scroller(*content());
  }
  page_kit::replace(*column_, w);
  column_->show_all();
}

Gtk::Widget* ExportPage::content() {
  const ExportState& s = *state_;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  col->property_margin() = 18;
  col->pack_start(*text("会导出什么", 16, KvRole::ink, 600), Gtk::PACK_SHRINK);
  auto* what = text(kWhat, 14, KvRole::secondary, 400, 1.6);
  what->set_margin_top(8);
  what->set_margin_bottom(20);
  col->pack_start(*what, Gtk::PACK_SHRINK);

  // A running job takes the place of the start button, so no second start can be sent from here
  // meanwhile.
  if (s.state() == "running") {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* spin = Gtk::make_managed<Gtk::Spinner>();
    spin->set_size_request(20, 20);
    spin->start();
    row->pack_start(*spin, Gtk::PACK_SHRINK);
    auto* running = text(runningText(*s.status), 14, KvRole::ink);
    running->get_style_context()->add_class("kv-export-running");
    row->pack_start(*running, Gtk::PACK_EXPAND_WIDGET);
    col->pack_start(*row, Gtk::PACK_SHRINK);
  } else {
    // A failed job shows its reason above the normal start button, which then serves as the retry.
    if (s.state() == "failed") {
      const std::string failure = lenient::_str(lenient::at(*s.status, "error"));
      auto* err = text(failure.empty() ? "导出失败" : failure, 14, KvRole::red);
      err->get_style_context()->add_class("kv-export-error");
      err->set_margin_bottom(10);
      col->pack_start(*err, Gtk::PACK_SHRINK);
    }
    const auto coolDown = s.coolDownUntil();
    auto state = state_;
    auto* start = kvButton(s.hasLast() ? "重新导出" : "开始导出", "filled", [state] { detach(state->_start()); });
    start->get_style_context()->add_class("kv-export-start");
    // Disabled while the POST is under way and while the cool-down lies ahead. coolDownUntil()
    // gives none once the time has passed, so a redraw after that enables the button.
    start->set_sensitive(!s.starting && !coolDown);
    col->pack_start(*start, Gtk::PACK_SHRINK);
    if (coolDown) {
      auto* note = text(coolDownNote(*coolDown), 12, KvRole::secondary);
      note->set_xalign(0.5f);
      note->set_justify(Gtk::JUSTIFY_CENTER);
      note->set_margin_top(8);
      note->get_style_context()->add_class("kv-export-cooldown");
      col->pack_start(*note, Gtk::PACK_SHRINK);
    }
  }

  // Checked apart from the job's state: the earlier archive stays on offer while a new one is
  // packed or after a failure.
  if (s.hasLast()) {
    auto* line = kvDivider();
    line->set_margin_top(20);
    line->set_margin_bottom(12);
    col->pack_start(*line, Gtk::PACK_SHRINK);
    col->pack_start(*lastRow(lenient::at(*s.status, "last")), Gtk::PACK_SHRINK);
    auto* note = text("下载地址只对你自己有效。", 12, KvRole::tertiary);
    note->set_margin_top(8);
    col->pack_start(*note, Gtk::PACK_SHRINK);
  }
  return col;
}

Gtk::Widget* ExportPage::lastRow(const Json& last) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->get_style_context()->add_class("kv-export-last");
  auto* icon = Gtk::make_managed<KvIcon>("folder_zip", 28, KvRole::accent);
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  const std::string name = lenient::_str(lenient::at(last, "name"));
  texts->pack_start(*text(name.empty() ? "导出文件" : name, 15, KvRole::ink), Gtk::PACK_SHRINK);
  texts->pack_start(*text(lastSubtitle(last), 12, KvRole::secondary), Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  const Json& url = lenient::at(last, "url");
  auto state = state_;
  // The link is captured as its own string because `last` points into the status, which the next
  // load replaces. State and link then go in as coroutine parameters, which are kept in its frame;
  // captures of this temporary lambda would be gone after the first suspension. The wrapper also
  // drops the bool result.
  auto* download = kvButton("下载", "tonal", [state, link = lenient::_str(url)] { detach([](std::shared_ptr<ExportState> s, std::string u) -> Task<void> {
                              co_await s->_download(std::move(u));
                            }(state, link)); });
  download->get_style_context()->add_class("kv-export-download");
  download->set_valign(Gtk::ALIGN_CENTER);
  // Without an address the row still names the archive, but its button cannot be pressed.
  download->set_sensitive(!url.is_null() && !lenient::_str(url).empty());
  row->pack_start(*download, Gtk::PACK_SHRINK);
  return row;
}

Task<void> open(const PageContext& ctx) { return ctx.push(Gtk::make_managed<ExportPage>(ctx), "/chat/export"); }

}  // namespace export_page
