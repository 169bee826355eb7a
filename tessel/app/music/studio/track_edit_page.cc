/*
 * Builds the form for one track and saves it. The controls are filled from a TrackEditState and
 * write edits straight back into it, so save() has no widgets to read. The state's changed signal
 * leads to restyle(), which updates the title error and the save button. A track that is not
 * editable gets the same form with its inputs locked and no save button. A successful save closes
 * the page with true.
 */
#include "app/music/studio/track_edit_page.h"

#include "app/music/nav.h"
#include "app/music/studio/studio_labels.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace music {

namespace {

using studio_labels::heading;
using studio_labels::label;

}  // namespace

MusicTrackEditPage::MusicTrackEditPage(const PageContext& ctx, MTrack track, bool editable, Returns<bool> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(ctx),
      result_(std::move(result)),
      state_(std::make_shared<TrackEditState>(nav::musicApi(), std::move(track), editable)) {
  get_style_context()->add_class("music-track-edit");
  TrackEditState& s = *state_;
  std::vector<Gtk::Widget*> actions;
  // A locked track gets no button, which is why restyle() tests saveButton_ before using it.
  if (editable) {
    saveButton_ = kvButton("保存", "text", [this] { detach(save()); });
    saveButton_->get_style_context()->add_class("music-track-save");
    actions.push_back(saveButton_);
  }
  auto* col = page_kit::column(8);
  if (!editable)
    col->pack_start(*label("这个作品已经在审核中或已发布,歌不能改了。要改先撤回或下架。", 12, KvRole::secondary), false,
                    false);
  col->pack_start(*label("歌名", 12, KvRole::secondary), false, false);
  title_ = Gtk::make_managed<KvField>("歌名");
  title_->setLimit(60);
  // The text is set before the handler is connected, so filling the field does not write back into
  // the state. The credit fields and the lyrics follow the same order.
  title_->set_text(s.title);
  title_->get_style_context()->add_class("music-track-title");
  title_->signal_changed().connect([this] { state_->title = title_->get_text(); });
  col->pack_start(*title_, false, false);
  titleError_ = label("", 12, KvRole::red);
  titleError_->get_style_context()->add_class("music-track-title-error");
  col->pack_start(*titleError_, false, false);

  col->pack_start(*heading("署名"), false, false);
  // The index ties a role to its slot in state_->credits and its field in credits_, so all three
  // must keep the order of kCreditRoles.
  for (size_t i = 0; i < kCreditRoles.size(); ++i) {
    col->pack_start(*label(kCreditRoles[i].label, 12, KvRole::secondary), false, false);
    auto* f = Gtk::make_managed<KvField>("多个人用「、」隔开", true);
    f->set_text(s.credits[i]);
    f->get_style_context()->add_class(std::string("music-credit-") + kCreditRoles[i].key);
    f->signal_changed().connect([this, i, f] { state_->credits[i] = f->get_text(); });
    credits_[i] = f;
    col->pack_start(*f, false, false);
  }

  col->pack_start(*heading("歌词"), false, false);
  col->pack_start(*label("贴 LRC(带 [00:12.00] 这种时间标签)播放页会跟着滚;贴纯文本也行,只是不滚。", 12, KvRole::secondary),
                  false, false);
  lyrics_ = Gtk::make_managed<KvTextArea>("", KvTextAreaOpts{.lines = 6, .maxLines = 20});
  lyrics_->setText(s.lyrics);
  lyrics_->get_style_context()->add_class("music-track-lyrics");
  lyrics_->changed.connect([this](const std::string& t) { state_->lyrics = t; });
  col->pack_start(*lyrics_, false, false);

  auto* explicitRow = page_kit::row(10);
  auto* texts = page_kit::column(2);
  texts->pack_start(*label("含不适宜未成年人的内容", 14), false, false);
  texts->pack_start(*label("勾了之后歌名旁边会标一个「不宜」", 12, KvRole::secondary), false, false);
  explicitRow->pack_start(*texts, true, true);
  auto* sw = Gtk::make_managed<KvSwitch>(s.isExplicit, editable ? std::function<void(bool)>([this](bool on) {
    state_->isExplicit = on;
  })
                                                                 : std::function<void(bool)>());
  sw->set_sensitive(editable);
  sw->get_style_context()->add_class("music-track-explicit");
  explicitRow->pack_start(*sw, false, false);
  explicitRow->set_margin_top(10);
  col->pack_start(*explicitRow, false, false);

  col->pack_start(*heading("声明(必选)"), false, false);
  auto* chips = page_kit::row(8);
  // Shared by the chips' tap handlers. It is still being filled when the first handler is made,
  // but holds both chips by the time a tap arrives, so one tap can select its own chip and clear
  // the other.
  auto all = std::make_shared<std::vector<KvChip*>>();
  const std::pair<const char*, const char*> choices[] = {{"原创", "original"}, {"已获授权", "authorized"}};
  for (const auto& [name, value] : choices) {
    // A declaration that is neither of the two values leaves both chips unselected.
    auto* chip = Gtk::make_managed<KvChip>(name, KvChipOpts{.selected = s.declaration == value});
    if (editable)
      chip->setOnTap([this, all, chip, v = std::string(value)] {
        state_->declaration = v;
        for (KvChip* c : *all) c->setSelected(c == chip);
      });
    chip->get_style_context()->add_class("music-track-declaration");
    all->push_back(chip);
    chips->pack_start(*chip, false, false);
  }
  col->pack_start(*chips, false, false);
  col->pack_start(*label("两者都不是的不要传 —— 侵权会下架并留记录,反复侵权会停用音乐人身份。", 11, KvRole::secondary),
                  false, false);
  if (const std::string fail = s.failLine(); !fail.empty()) {
    auto* l = label(fail, 12, KvRole::red);
    l->get_style_context()->add_class("music-track-failed");
    col->pack_start(*l, false, false);
  }
  // Locks the text inputs; the switch and the chips were already built without handlers for this
  // case.
  if (!editable) {
    title_->set_sensitive(false);
    for (KvField* f : credits_) f->set_sensitive(false);
    lyrics_->view().set_editable(false);
    lyrics_->set_sensitive(false);
  }
  page_kit::padded(*col, 16, 12);
  KvPageOpts o;
  o.appBar = page_kit::backBar("歌曲", actions);
  o.maxWidth = 720;
  pack_start(*Gtk::make_managed<KvPageScaffold>(*page_kit::scroller(*col), o), true, true);
  stateChanged_ = state_->changed.connect([this] { restyle(); });
  show_all();
  // Must follow show_all(), which also shows the title error label; this hides it again while
  // there is no error.
  restyle();
}

// A save in progress keeps the state alive past the page, so the handler capturing this has to be
// disconnected here.
MusicTrackEditPage::~MusicTrackEditPage() {
  stateChanged_.disconnect();
  state_->unmount();
}

void MusicTrackEditPage::restyle() {
  titleError_->set_text(state_->titleError.value_or(""));
  titleError_->set_visible(state_->titleError.has_value());
  // Disabled while a save runs, so the button cannot start a second one.
  if (saveButton_) saveButton_->set_sensitive(!state_->saving);
}

// st keeps the state alive while the save runs, even if the page is closed meanwhile. alive is
// checked before result_ or the toast is used, as both belong to the page. A false result leaves
// the page open without a toast, while an exception shows one and also leaves it open.
Task<void> MusicTrackEditPage::save() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  try {
    Task<bool> saving = st->save();
    const bool saved = co_await std::move(saving);
    if (saved && alive) result_.close(true);
  } catch (...) {
    if (alive) common::vToast(*this, std::current_exception());
  }
}

}  // namespace music
