/*
 * Takes a report from choosing a reason to telling the user how it went. reportTarget() drives it:
 * pickReason() shows the sheet and gives back a code, then sendReport() posts it, straight away or
 * through the note dialog for "other". A WidgetWatch on the widget it started from stops the flow
 * after the sheet, and silences the snackbars, once that widget no longer shows. The dialog has
 * its own watch in submitNote().
 */
#include "app/video/widgets/report.h"

#include "runtime/overlay.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/responsive.h"

namespace report {

namespace {

// The order here is the order in the sheet. The codes carry meaning: reasonsFor() filters on the
// first letter V, and reportTarget() asks for a note on X999, so a new entry must fit both.
const Reason kReasons[] = {
    {"C101", "骚扰、辱骂"},
    {"C102", "垃圾广告、引流"},
    {"C103", "诈骗"},
    {"C104", "色情、低俗"},
    {"C105", "暴力、血腥"},
    {"C106", "违法违规(赌博、毒品、枪支等)"},
    {"C107", "侵犯隐私"},
    {"C108", "冒充他人或官方"},
    {"C109", "未成年人不宜"},
    {"V201", "视频侵权(未经授权搬运)"},
    {"V202", "标题 / 封面与内容不符"},
    {"V203", "画质或内容不完整"},
    {"V204", "分区选错"},
    {"V205", "挂了店铺却说「无合作」"},
    {"V206", "危险行为"},
    {"X999", "其他(要写说明)"},
};
constexpr int kNoteMax = 200;

// Resolves to the chosen code, or to nothing when the sheet ends without a choice.
Task<std::optional<std::string>> pickReason(Gtk::Widget& context, std::vector<Reason> reasons) {
  Returns<std::string> pick;
  // 60% of the window's height, but at least 200. A window of 800 gives 480 and a list of 420
  // after the 60 taken off below; one of 300 would give 180 and so gets 200, with a list of 140.
  const int height = std::max(200, static_cast<int>(context.get_toplevel()->get_allocated_height() * 0.6));
  Task<std::optional<std::string>> sheet =
      responsive::kvShowSheet<std::string>(context, pick, [pick, reasons, height]() -> Gtk::Widget* {
        auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        auto* head = Gtk::make_managed<KvLabel>("为什么举报?", brand::kvSans(16, {KvRole::ink, 600}));
        head->align(0);
        head->property_margin_start() = 18;
        head->property_margin_top() = 14;
        head->property_margin_bottom() = 8;
        col->pack_start(*head, false, false);
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        for (const Reason& r : reasons) {
          KvListTileOpts o;
          // Copies of `pick` share one result, so closing any of them ends the sheet with that
          // code.
          o.onTap = [pick, code = r.code] { pick.close(code); };
          auto* tile = Gtk::make_managed<KvListTile>(r.text, o);
          tile->get_style_context()->add_class("video-report-reason");
          list->pack_start(*tile, false, false);
        }
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->add(*list);
        scroller->set_size_request(-1, height - 60);
        col->pack_start(*scroller, true, true);
        col->get_style_context()->add_class("video-report-sheet");
        col->show_all();
        return col;
      });
  co_return co_await std::move(sheet);
}

// What is reported, and where the verdict shows.
struct Target {
  std::string type;
  std::optional<int64_t> id;
  std::optional<std::string> vid;
  std::string code;
};

// Sends the report: the verdict, or the failure's message, as a snackbar while the screen it
// started from shows. True when the server took it.
Task<bool> sendReport(PageContext ctx, video::VideoApi api, Target t, std::string note, std::shared_ptr<WidgetWatch> watch) {
  try {
    Task<video::Json> sending = api.report(t.type, t.id, t.vid, t.code, std::move(note));
    const video::Json reply = co_await std::move(sending);
    if (watch->shown()) ctx.snack(doneText(chat::lenient::_str(chat::lenient::at(reply, "status"))));
    co_return true;
  } catch (const std::exception&) {
    if (watch->shown()) ctx.snack(api_errors::messageOf(std::current_exception(), "没提交上,稍后再试"));
  }
  co_return false;
}

using NoteSend = std::function<Task<bool>(std::string note)>;

// "提交": the trimmed note to `send`; the dialog closes once it went, and keeps the note
// after a failure.
Task<void> submitNote(KvField* field, Gtk::Widget* submit, NoteSend send) {
  // The dialog can be closed while the report is on its way, and `field` and `submit` are then
  // gone. The watch tells, and must be asked before either is used again.
  const WidgetWatch watch(*field);
  // Blocks a second send until this one has failed; after a success the dialog closes instead.
  submit->set_sensitive(false);
  Task<bool> sending = send(trimNote(field->get_text()));
  const bool sent = co_await std::move(sending);
  if (!watch.shown()) co_return;
  if (sent) {
    overlay::Host::close(*field);
    co_return;
  }
  submit->set_sensitive(true);
}

// The note for "other", sent from the dialog; ends when the dialog closes.
Task<void> askNote(PageContext ctx, NoteSend send) {
  // Nothing here closes `result` with a value. It serves only to wait for the dialog's end, since
  // the note travels through `send`.
  Returns<std::string> result;
  auto* field = Gtk::make_managed<KvField>("至少 5 个字");
  field->set_max_length(kNoteMax);
  field->set_size_request(320, -1);
  auto* cancel = kvButton("取消", "text", [field] { overlay::Host::close(*field); });
  // Made without a handler, because the handler needs the `submit` pointer that this call returns.
  auto* submit = kvButton("提交", "filled", nullptr);
  submit->signal_clicked().connect([field, submit, send] {
    if (submit->get_sensitive()) detach(submitNote(field, submit, send));
  });
  auto* title = Gtk::make_managed<KvLabel>("说明一下", brand::kvSans(17, {KvRole::ink, 600}));
  auto* dialog = Gtk::make_managed<KvDialog>(title, *field, std::vector<Gtk::Widget*>{cancel, submit});
  dialog->get_style_context()->add_class("video-report-note");
  submit->get_style_context()->add_class("video-report-note-submit");
  dialog->show_all();
  field->grab_focus();
  Task<std::optional<std::string>> asking = ctx.overlay().showDialog(dialog, result);
  co_await std::move(asking);
}

}  // namespace

// For a video all 16 reasons are offered; for any other target the six V codes drop out and 10
// remain.
std::vector<Reason> reasonsFor(const std::string& targetType) {
  std::vector<Reason> out;
  for (const Reason& r : kReasons)
    if (targetType == "video" || r.code[0] != 'V') out.push_back(r);
  return out;
}

std::string doneText(const std::string& status) {
  return status == "escalated" ? "已举报,好几个人都举报了它,会优先处理" : "已举报,我们会尽快处理";
}

// Strips ASCII blanks from both ends. For "  ab \n" the first kept index is 2 and the last 3, so 3
// - 2 + 1 = 2 characters are taken. Text of blanks alone gives an empty string, checked first
// because the length sum needs a real index. Blanks inside the text stay.
std::string trimNote(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t from = text.find_first_not_of(blanks);
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(blanks) - from + 1);
}

Task<void> reportTarget(PageContext ctx, Gtk::Widget& context, video::VideoApi api, std::string targetType,
                        std::optional<int64_t> targetId, std::optional<std::string> vid) {
  // Taken before the first wait, while `context` is certain to exist; later steps ask the watch
  // and not the widget.
  auto watch = std::make_shared<WidgetWatch>(context);
  Task<std::optional<std::string>> picking = pickReason(context, reasonsFor(targetType));
  const std::optional<std::string> code = co_await std::move(picking);
  // Ends quietly when no reason was picked or the screen has gone meanwhile.
  if (!code || !watch->shown()) co_return;
  Target t{targetType, targetId, vid, *code};
  // Each reason but "other" goes out at once with an empty note.
  if (*code != "X999") {
    Task<bool> sending = sendReport(ctx, api, t, "", watch);
    co_await std::move(sending);
    co_return;
  }
  // The note is sent as written, however short; the dialog stays with it until it went.
  Task<void> asking = askNote(ctx, [ctx, api, t, watch](std::string note) { return sendReport(ctx, api, t, std::move(note), watch); });
  // Waits for the dialog to close, whether the note was sent or cancelled.
  co_await std::move(asking);
}

}  // namespace report
