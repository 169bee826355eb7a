/*
 * Runs two dialogues as coroutines, the track menu and the report. In both, a sheet's rows close a
 * shared Returns handle with a key, and the coroutine awaits that key and acts on it.
 * trackMenuActions decides which rows a track gets, and showTrackMenu relies on that filter when
 * it dereferences the release or artist. A report goes from reason code to prompt, where
 * reportCheck vets the text, then through reportBody to the API. The page may close during a wait,
 * so a WidgetWatch is asked for the widget again before it is reused.
 */
#include "app/music/common.h"

#include <gtkmm.h>

#include <utility>

#include "app/music/add_to_playlist.h"
#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/nav.h"
#include "app/music/player/music_player.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"

namespace common {

namespace {

struct MenuRow {
  const char* key;
  const char* icon;
};
// Array order is menu order. The keys are matched as text in menuLabel, trackMenuActions and
// showTrackMenu, so a new row needs a label and an action branch there too.
constexpr MenuRow kMenu[] = {{"next", "playlist_play"}, {"playlist", "playlist_add"}, {"release", "album"},
                             {"artist", "person"},      {"share", "share"},           {"report", "flag"}};

std::string menuLabel(const std::string& key, const music::MTrack& t) {
  if (key == "next") return "下一首播放";
  if (key == "playlist") return "加到歌单";
  // A missing release passes an empty kind, which mReleaseKindName turns into the single's name,
  // while "album" gives "查看专辑".
  if (key == "release") return "查看" + models::mReleaseKindName(t.release ? t.release->kind : "");
  if (key == "artist") return "查看音乐人";
  if (key == "share") return "分享";
  // Serves "report" and would also label a key that has no branch above.
  return "举报";
}

const char* menuIcon(const std::string& key) {
  for (const MenuRow& r : kMenu)
    if (key == r.key) return r.icon;
  return "more_horiz";
}

// A sheet is at most 9/16 of the window high: longer content scrolls inside it.
Gtk::Widget* scrolling(Gtk::Widget* col) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets a short sheet be as tall as its content; without it the scroller would ask for little
  // more than its minimum height.
  scroll->set_propagate_natural_height(true);
  scroll->add(*col);
  scroll->show_all();
  return scroll;
}

Gtk::Widget* menuSheet(const music::MTrack& t, const Returns<std::string>& pick) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("music-track-menu");
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->set_margin_start(18);
  head->set_margin_end(18);
  head->set_margin_top(12);
  head->set_margin_bottom(10);
  head->pack_start(*Gtk::make_managed<music::MCover>(t.cover, t.title, 40), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<KvLabel>(t.title, brand::kvSans(15, {KvRole::ink, 600}));
  title->oneLine().align(0);
  texts->pack_start(*title, false, false);
  // Without an artist name the line is left out, and the title alone is centred beside the cover.
  if (t.artist && !t.artist->name.empty()) {
    auto* a = Gtk::make_managed<KvLabel>(t.artist->name, brand::kvSans(12, {KvRole::secondary}));
    a->oneLine().align(0);
    texts->pack_start(*a, false, false);
  }
  head->pack_start(*texts, true, true);
  col->pack_start(*head, false, false);
  col->pack_start(*kvDivider(), false, false);
  for (const std::string& key : trackMenuActions(t)) {
    KvListTileOpts o;
    o.icon = menuIcon(key);
    // Both captures are copies because the tap comes after this loop has ended; close hands the
    // key to the coroutine waiting in showTrackMenu.
    o.onTap = [pick, key] { pick.close(key); };
    auto* row = Gtk::make_managed<KvListTile>(menuLabel(key, t), o);
    row->get_style_context()->add_class("music-track-menu-row");
    col->pack_start(*row, false, false);
  }
  return scrolling(col);
}

}  // namespace

// Filters kMenu without reordering it. A track with an artist id but an empty release id gives
// next, playlist, artist, share, report.
std::vector<std::string> trackMenuActions(const music::MTrack& t) {
  std::vector<std::string> out;
  for (const MenuRow& r : kMenu) {
    const std::string key = r.key;
    if (key == "release" && (!t.release || t.release->rid.empty())) continue;
    if (key == "artist" && (!t.artist || t.artist->aid.empty())) continue;
    out.push_back(key);
  }
  return out;
}

// `player` is held by reference across the wait, so it must outlive the coroutine; `context` is
// reached through the watch once the sheet has closed.
Task<void> showTrackMenu(PageContext ctx, Gtk::Widget& context, music::MusicPlayer& player, music::TrackRef track) {
  if (!track) co_return;
  const WidgetWatch watch(context);
  Returns<std::string> pick;
  // The sheet builder and the code after the wait both use this handle, which keeps the track
  // alive even if the list it came from is reloaded.
  const music::TrackRef t = track;
  Task<std::optional<std::string>> sheet =
      responsive::kvShowSheet<std::string>(context, pick, [t, pick] { return menuSheet(*t, pick); });
  const std::optional<std::string> key = co_await std::move(sheet);
  Gtk::Widget* shown = watch.shown();
  // No key means the sheet was closed without a choice.
  if (!key || !shown) co_return;
  if (*key == "next") {
    player.insertNext(t);
    vToast(*shown, "已插到下一首");
  } else if (*key == "playlist") {
    Task<bool> adding = add_to_playlist::addToPlaylistSheet(ctx, *shown, {t->tid});
    co_await std::move(adding);
  } else if (*key == "release") {
    // The release and artist are dereferenced unchecked here and below, because those keys are
    // offered only when the record exists and has an id. Navigation is detached, so the menu's
    // task ends without waiting for the opened page.
    detach(nav::openRelease(ctx, t->release->rid));
  } else if (*key == "artist") {
    detach(nav::openArtist(ctx, t->artist->aid));
  } else if (*key == "share") {
    Task<void> sharing = nav::shareMusic(ctx, *shown, "track", t->tid, t->title);
    co_await std::move(sharing);
  } else if (*key == "report") {
    Task<void> reporting = reportSheet(*shown, t->tid, "track");
    co_await std::move(reporting);
  }
}

// "M301" is also compared by value in reportBody, reportCheck and reportSheet, so changing that
// code means changing it there.
const std::vector<std::pair<std::string, std::string>> kReportReasons = {
    {"M301", "非原创且没有授权(侵权)"},
    {"M302", "音频不完整(无声、截断、严重失真)"},
    {"M303", "歌名 / 封面 / 署名与内容不符"},
    {"M304", "歌词违规"},
    {"M305", "冒充其他音乐人"},
    {"C101", "违法违规"},
    {"C104", "色情低俗"},
    {"C107", "人身攻击"},
    {"X999", "其他"},
};

std::pair<std::string, std::string> reportBody(const std::string& code, const std::string& textIn) {
  // For " my song ", "M301" gives {"my song", "my song"} and "C101" gives {"my song", ""}.
  const std::string note = text::trim(textIn);
  return {note, code == "M301" ? note : ""};
}

std::optional<std::string> reportCheck(const std::string& code, const std::string& textIn) {
  // Trimming first keeps padding from counting, and graphemes rather than bytes are counted, so
  // six Chinese characters pass and five do not.
  if (code == "M301" && text::graphemeLength(text::trim(textIn)) < 6) return "版权投诉要留下出处和联系方式";
  return std::nullopt;
}

// The ids are taken by value because they are read only after two waits, when a caller's strings
// could be gone.
Task<void> reportSheet(Gtk::Widget& context, std::string targetId, std::string targetType) {
  const WidgetWatch watch(context);
  Returns<std::string> pick;
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(context, pick, [pick] {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->get_style_context()->add_class("music-report-sheet");
    auto* head = Gtk::make_managed<KvLabel>("举报理由", brand::kvSans(15, {KvRole::ink, 600}));
    head->align(0);
    head->set_margin_start(18);
    head->set_margin_top(14);
    head->set_margin_bottom(10);
    col->pack_start(*head, false, false);
    col->pack_start(*kvDivider(), false, false);
    for (const auto& [code, label] : kReportReasons) {
      const std::string c = code;
      auto* row = Gtk::make_managed<KvTap>([pick, c] { pick.close(c); });
      auto* l = Gtk::make_managed<KvLabel>(label, brand::kvSans(14, {KvRole::ink}));
      l->align(0);
      l->set_margin_start(18);
      l->set_margin_top(10);
      l->set_margin_bottom(10);
      row->add(*l);
      col->pack_start(*row, false, false);
    }
    return scrolling(col);
  });
  const std::optional<std::string> code = co_await std::move(sheet);
  Gtk::Widget* shown = watch.shown();
  if (!code || !shown) co_return;
  const bool complaint = *code == "M301";
  PromptOpts o;
  o.hint = complaint ? "说明作品出处,并留下联系方式(邮箱或手机号),便于核实" : "可以不填";
  o.maxLines = 3;
  const std::string c = *code;
  // Captures its own copy of the code, as the prompt calls this while the coroutine is suspended.
  o.validate = [c](const std::string& t) { return reportCheck(c, t); };
  Task<std::optional<std::string>> asking = vPrompt(*shown, 200, complaint ? "版权投诉" : "补充说明", o);
  const std::optional<std::string> text = co_await std::move(asking);
  // Only a missing answer stops the report; an empty text goes on as an empty note, which reasons
  // other than "M301" allow.
  if (!text || !watch.shown()) co_return;
  const auto [note, contact] = reportBody(c, *text);
  try {
    Task<music::Json> sending = nav::musicApi().report(targetType, targetId, c, note, contact);
    co_await std::move(sending);
    // Sending may outlast the page, so the widget is looked up again; if it is gone the report
    // still went out, just without a toast.
    if (Gtk::Widget* w = watch.shown()) vToast(*w, "已收到,我们会尽快处理");
  } catch (...) {
    // co_await is not permitted inside a handler, so the failure is shown by a plain call.
    if (Gtk::Widget* w = watch.shown()) vToast(*w, std::current_exception());
  }
}

}  // namespace common
