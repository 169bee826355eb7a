/*
 * Builds two forms for a musician's profile: one that opens it and a page that edits it. Both use
 * the same field blocks, validators and genre chips, and both load the genre list in the
 * background after they are first drawn. Input is checked while typing and again on sending, and a
 * failed request is reported under the name field. Requests run as detached coroutines that can
 * outlast their widget, so each takes a WeakGuard from life_ before its first wait and tests it
 * before touching members. The draw methods rebuild or update one part from the current fields and
 * are called after those fields change.
 */
#include "app/music/studio/artist_forms.h"

#include "app/music/api.h"
#include "app/music/nav.h"
#include "app/music/studio/studio_rules.h"
#include "runtime/navigator.h"
#include "runtime/text.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"
#include "shared/service/evidence_photo.h"

namespace music {

using kit_bits::text;
using page_kit::make;

void FieldBlock::setError(const std::optional<std::string>& message) {
  // No message empties the label and hides it, so a field without an error takes no room for one.
  error->set_text(message.value_or(""));
  error->set_visible(message.has_value());
}

namespace {

FieldBlock fieldBlock(const std::string& label, Gtk::Widget& field) {
  FieldBlock b;
  b.box = page_kit::column(6);
  auto* l = text(label, 13, KvRole::secondary);
  l->set_halign(Gtk::ALIGN_START);
  b.box->pack_start(*l, false, false);
  b.box->pack_start(field, false, false);
  b.error = text("", 12, KvRole::red);
  b.error->set_halign(Gtk::ALIGN_START);
  // Keeps the empty error label hidden when the form calls show_all(); setError() reveals it
  // through set_visible().
  b.error->set_no_show_all(true);
  b.error->get_style_context()->add_class("field-error");
  b.box->pack_start(*b.error, false, false);
  return b;
}

KvField* nameField(const std::string& hint) {
  auto* f = make<KvField>(hint);
  f->setLimit(30, true);
  f->get_style_context()->add_class("artist-name");
  return f;
}

KvTextArea* bioField(const std::string& hint) {
  // At most 300 characters, without a counter (the name field has one).
  auto* a = make<KvTextArea>(hint, KvTextAreaOpts{.lines = 3, .maxLines = 6, .maxChars = 300});
  a->get_style_context()->add_class("artist-bio");
  return a;
}

// One chip per genre in the order received, selected when its key is in `keys`.
void fillChips(Gtk::Box& slot, const std::vector<MGenre>& genres, const std::vector<std::string>& keys,
               const std::function<void(const std::string&)>& toggle) {
  // The chips are made anew on each call, so a toggle shows up by changing the keys and calling
  // this again. An empty genre list leaves the slot empty.
  kvClear(slot);
  if (genres.empty()) return;
  auto* wrap = make<KvWrapBox>(8);
  for (const auto& g : genres) {
    const bool on = std::find(keys.begin(), keys.end(), g.key) != keys.end();
    // The key and the toggle are copied into the chip, because g and the parameters are gone by
    // the time it is tapped.
    auto* chip = make<KvChip>(g.name, KvChipOpts{.selected = on, .onTap = [toggle, key = g.key] { toggle(key); }});
    chip->get_style_context()->add_class("genre-chip");
    wrap->add(*chip);
  }
  slot.pack_start(*wrap, false, false);
  slot.show_all();
}

// The genre list, or none (a failure leaves the chips out).
Task<std::optional<std::vector<MGenre>>> loadGenres() {
  try {
    Task<std::vector<MGenre>> list = nav::musicApi().genres();
    co_return co_await list;
  } catch (const std::exception& e) {
    // A failure is logged at debug level and becomes nullopt, which the caller can tell apart from
    // an empty list that did arrive.
    g_debug("studio genres: %s", e.what());
  }
  co_return std::nullopt;
}

// Loads the genres and hands them to `use` while the form that asked is still there.
void whenGenresLoaded(WeakGuard alive, std::function<void(std::vector<MGenre>)> use) {
  // The inner coroutine takes its values as parameters, not captures. Parameters are moved into
  // the coroutine's frame, while captures would stay in the temporary lambda, which is destroyed
  // at the end of this statement, before the list arrives.
  detach([](WeakGuard alive, std::function<void(std::vector<MGenre>)> use) -> Task<void> {
    Task<std::optional<std::vector<MGenre>>> loading = loadGenres();
    auto list = co_await loading;
    // use captures the form's this, so the guard has to be tested after the wait and before the
    // call.
    if (!alive || !list) co_return;
    use(std::move(*list));
  }(std::move(alive), std::move(use)));
}

}  // namespace

// ---------------------------------------------------------------- open form

MusicArtistOpenForm::MusicArtistOpenForm(const PageContext& ctx, std::function<Task<void>()> onOpened)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), ctx_(ctx), onOpened_(std::move(onOpened)) {
  get_style_context()->add_class("artist-open-form");
  set_margin_start(18);
  set_margin_end(18);
  set_margin_top(18);
  set_margin_bottom(18);
  auto* heading = text("开通音乐人", 18, KvRole::ink, 600);
  heading->set_halign(Gtk::ALIGN_START);
  pack_start(*heading, false, false);
  auto* intro = make<KvLabel>("用你现在的Corvane账号就行,不要求实名。开通之后可以传自己的歌、发单曲 / EP / 专辑。",
                              brand::kvSans(13, {.color = KvRole::secondary, .height = 1.6}));
  intro->set_line_wrap(true);
  intro->set_halign(Gtk::ALIGN_START);
  pack_start(*intro, false, false);

  name_ = nameField("别人在歌曲下面看到的名字");
  nameBlock_ = fieldBlock("艺名", *name_);
  pack_start(*nameBlock_.box, false, false);
  // The label is touched just when the verdict changes. nameError_ can also hold the text of a
  // failed submit(); the next edit to a valid name gives nullopt, which differs from it, and so
  // clears that text.
  name_->signal_changed().connect([this] {
    auto e = validateArtistName(name_->get_text().raw());
    if (e != nameError_) {
      nameError_ = e;
      nameBlock_.setError(nameError_);
    }
  });
  bio_ = bioField("");
  bioBlock_ = fieldBlock("简介(可以不填)", *bio_);
  pack_start(*bioBlock_.box, false, false);
  bio_->changed.connect([this](const std::string& t) {
    auto e = validateArtistBio(t);
    if (e != bioError_) {
      bioError_ = e;
      bioBlock_.setError(bioError_);
    }
  });

  auto* genreLabel = text("你做的是哪几类(可以不选)", 14);
  genreLabel->set_halign(Gtk::ALIGN_START);
  pack_start(*genreLabel, false, false);
  chips_ = page_kit::column(0);
  pack_start(*chips_, false, false);

  auto* boxInner = page_kit::column(6);
  auto* boxTitle = text("上传的必须是原创或已获授权的作品", 14, KvRole::ink, 600);
  boxTitle->set_halign(Gtk::ALIGN_START);
  boxInner->pack_start(*boxTitle, false, false);
  auto* boxText = make<KvLabel>(
      "这里不接商业曲库,也不做搬运平台。每首歌上传时都要勾「原创」或「已获授权」;被举报侵权会下架并留记录,反复侵权会停用音乐人身份。",
      brand::kvSans(12, {.color = KvRole::secondary, .height = 1.6}));
  boxText->set_line_wrap(true);
  boxText->set_halign(Gtk::ALIGN_START);
  boxInner->pack_start(*boxText, false, false);
  page_kit::padded(*boxInner, 14, 14);
  auto* framed = make<kit_bits::Framed>(
      *boxInner, kit_bits::Framed::Look{.fill = KvRole::raised, .line = KvRole::hairline, .radius = 12});
  pack_start(*framed, false, false);

  declared_ = make<Gtk::CheckButton>();
  declared_->add(*text("我确认,我上传的作品是我原创的或者我已获得授权", 13));
  declared_->get_style_context()->add_class("artist-declared");
  pack_start(*declared_, false, false);

  submit_ = kvButton("开通", "filled", [this] { detach(submit()); });
  submit_->get_style_context()->add_class("artist-open-submit");
  pack_start(*submit_, false, false);
  // genres_ is still empty here, so this draws the note about the missing list. The note stays if
  // loading fails, and the form can be sent without genres.
  drawChips();
  drawButton();
  show_all();

  whenGenresLoaded(life_.guard(), [this](std::vector<MGenre> list) {
    genres_ = std::move(list);
    drawChips();
  });
}

void MusicArtistOpenForm::toggleGenre(const std::string& key) {
  // selected_ holds genre keys, not names, and is sent as it stands by submit().
  toggleKey(selected_, key);
  drawChips();
}

void MusicArtistOpenForm::drawChips() {
  if (genres_.empty()) {
    kvClear(*chips_);
    auto* note = text("曲风表还没拉到,开通之后在资料里也能补", 12, KvRole::tertiary);
    note->set_halign(Gtk::ALIGN_START);
    chips_->pack_start(*note, false, false);
    chips_->show_all();
    return;
  }
  fillChips(*chips_, genres_, selected_, [this](const std::string& key) { toggleGenre(key); });
}

void MusicArtistOpenForm::drawButton() {
  submit_->set_sensitive(!busy_);
  // A button holds a single child, so the old label or spinner has to go before the new one is
  // added.
  submit_->remove();
  if (busy_) {
    auto* ring = make<Gtk::Spinner>();
    ring->set_size_request(18, 18);
    ring->set_halign(Gtk::ALIGN_CENTER);
    ring->start();
    ring->get_style_context()->add_class("busy-ring");
    submit_->add(*ring);
  } else {
    auto* label = text("开通", 15, KvRole::onPrimary, 600);
    label->set_halign(Gtk::ALIGN_CENTER);
    submit_->add(*label);
  }
  submit_->show_all();
}

Task<void> MusicArtistOpenForm::submit() {
  // busy_ covers the time from the request to its end, so a second click in between does nothing.
  if (busy_) co_return;
  const WeakGuard alive = life_.guard();
  // Checked again here because an untouched field has not been through its changed handler.
  // Storing the results in the members keeps those handlers comparing with what is on screen.
  nameError_ = validateArtistName(name_->get_text().raw());
  bioError_ = validateArtistBio(bio_->text());
  nameBlock_.setError(nameError_);
  bioBlock_.setError(bioError_);
  if (nameError_ || bioError_) co_return;
  if (!declared_->get_active()) {
    common::vToast(*this, "请先确认作品是原创或已获授权");
    co_return;
  }
  busy_ = true;
  drawButton();
  // Copied into the coroutine's frame: the form may be gone once openArtist() returns, and the
  // callback still has to run then.
  auto onOpened = onOpened_;
  try {
    Task<MArtist> opening =
        nav::musicApi().openArtist(text::trim(name_->get_text().raw()), text::trim(bio_->text()), selected_);
    co_await opening;
    if (onOpened) {
      Task<void> reloaded = onOpened();
      co_await reloaded;
    }
  } catch (...) {
    // Reached by a failure of the request and of the reload after it; the text goes under the name
    // field in both cases.
    if (alive) {
      nameError_ = common::videoErrorText(std::current_exception());
      nameBlock_.setError(nameError_);
    }
  }
  // The form may have been removed during either wait. Otherwise the button comes back, after
  // success as well as after failure.
  if (!alive) co_return;
  busy_ = false;
  drawButton();
}

// ---------------------------------------------------------------- edit page

namespace {

KvPageOpts editOpts(Gtk::Button* save) {
  KvPageOpts o;
  o.appBar = page_kit::backBar("音乐人资料", {save});
  o.maxWidth = 720;
  return o;
}

}  // namespace

// The base class needs the body and the save button when it is constructed, before this class has
// members. Delegating creates them first and passes them on as arguments. The button gets no
// handler yet, as there is no page to call.
MusicArtistEditPage::MusicArtistEditPage(const PageContext& ctx, MArtist artist)
    : MusicArtistEditPage(ctx, std::move(artist), page_kit::column(16), kvButton("保存", "text", nullptr)) {}

// The keys and image addresses are copied from artist_, since the parameter has been moved from.
// This relies on artist_ being declared before them, because members are initialised in order of
// declaration.
MusicArtistEditPage::MusicArtistEditPage(const PageContext& ctx, MArtist artist, Gtk::Box* body, Gtk::Button* save)
    : KvPageScaffold(*page_kit::scroller(*body), editOpts(save)),
      ctx_(ctx),
      artist_(std::move(artist)),
      body_(*body),
      save_(*save),
      genreKeys_(artist_.genres),
      avatar_(artist_.avatar),
      cover_(artist_.cover) {
  get_style_context()->add_class("artist-edit-page");
  save_.get_style_context()->add_class("artist-save");
  // Connected here, now that the base is built and this can be captured.
  save_.signal_clicked().connect([this] { detach(this->save()); });
  body_.set_margin_start(18);
  body_.set_margin_end(18);
  body_.set_margin_top(18);
  body_.set_margin_bottom(18);

  auto* top = page_kit::row(16);
  avatarSlot_ = page_kit::row(0);
  top->pack_start(*avatarSlot_, false, false);
  banner_ = kvButton("", "outlined", [this] { detach(pickImage(false)); });
  banner_->get_style_context()->add_class("artist-banner");
  banner_->set_valign(Gtk::ALIGN_CENTER);
  top->pack_start(*banner_, true, true);
  body_.pack_start(*top, false, false);

  name_ = nameField("");
  // Filled in before the handler is connected, so the stored name is not validated on opening and
  // drawAvatar() does not run before the page is ready. The bio below follows the same order.
  name_->set_text(artist_.name);
  nameBlock_ = fieldBlock("艺名", *name_);
  body_.pack_start(*nameBlock_.box, false, false);
  // The avatar is drawn with the typed name, so it has to follow the name field too.
  name_->signal_changed().connect([this] {
    nameBlock_.setError(validateArtistName(name_->get_text().raw()));
    drawAvatar();
  });
  bio_ = bioField("");
  bio_->setText(artist_.bio);
  bioBlock_ = fieldBlock("简介", *bio_);
  body_.pack_start(*bioBlock_.box, false, false);
  bio_->changed.connect([this](const std::string& t) { bioBlock_.setError(validateArtistBio(t)); });

  auto* genreLabel = text("曲风", 14);
  genreLabel->set_halign(Gtk::ALIGN_START);
  body_.pack_start(*genreLabel, false, false);
  chips_ = page_kit::column(0);
  body_.pack_start(*chips_, false, false);
  auto* note = make<KvLabel>("这里不要求实名。别人怀疑你冒充,走举报核实。",
                             brand::kvSans(12, {.color = KvRole::tertiary, .height = 1.6}));
  note->set_halign(Gtk::ALIGN_START);
  note->set_line_wrap(true);
  body_.pack_start(*note, false, false);

  drawAvatar();
  drawBanner();
  drawBusy();
  show_all();

  // Until the list arrives the chip slot stays empty, and it remains so after a failure;
  // genreKeys_ then still holds the artist's genres, and save() sends them back.
  whenGenresLoaded(life_.guard(), [this](std::vector<MGenre> list) {
    genres_ = std::move(list);
    drawChips();
  });
}

std::string MusicArtistEditPage::avatarName() const {
  const std::string typed = name_->get_text().raw();
  // An emptied field falls back to the name the page was opened with.
  return typed.empty() ? artist_.name : typed;
}

void MusicArtistEditPage::drawAvatar() {
  const std::string name = avatarName();
  // Runs on each name edit, so nothing is rebuilt while name and image are the same as last drawn.
  // The child count forces the first draw, when the remembered values could match by chance.
  if (avatarSlot_->get_children().size() > 0 && name == shownAvatarName_ && avatar_ == shownAvatar_) return;
  shownAvatarName_ = name;
  shownAvatar_ = avatar_;
  kvClear(*avatarSlot_);
  auto* overlay = make<Gtk::Overlay>();
  // An empty address is passed on as it is and not resolved; the name goes along in both cases.
  overlay->add(*make<KvImage>(avatar_.empty() ? "" : nav::musicResolve(avatar_), name, 72, KvImageOpts{.circle = true}));
  auto* pencil = make<KvIcon>("edit", 13, KvRole::onPrimary);
  auto* badge = make<kit_bits::Framed>(*pencil, kit_bits::Framed::Look{.fill = KvRole::accent, .line = std::nullopt, .radius = 12});
  badge->set_size_request(24, 24);
  pencil->set_halign(Gtk::ALIGN_CENTER);
  pencil->set_valign(Gtk::ALIGN_CENTER);
  badge->set_halign(Gtk::ALIGN_END);
  badge->set_valign(Gtk::ALIGN_END);
  badge->get_style_context()->add_class("avatar-badge");
  overlay->add_overlay(*badge);
  // GTK 3 puts the badge above the tap: clicks go through it to the avatar.
  overlay->set_overlay_pass_through(*badge, true);
  auto* tap = kit_bits::tap(*overlay, [this] { detach(pickImage(true)); }, "artist-avatar");
  avatarSlot_->pack_start(*tap, false, false);
  avatarSlot_->show_all();
}

void MusicArtistEditPage::drawBanner() {
  // The old content is removed first because a button takes one child. The wording depends on
  // whether cover_ is set, so this runs again after a banner upload.
  banner_->remove();
  auto* inner = page_kit::row(6);
  inner->set_halign(Gtk::ALIGN_CENTER);
  inner->pack_start(*make<KvIcon>("image", 18, KvRole::accent), false, false);
  inner->pack_start(*text(cover_.empty() ? "设置主页横幅" : "换一张横幅", 14, KvRole::accent), false, false);
  banner_->add(*inner);
  banner_->show_all();
}

void MusicArtistEditPage::drawChips() {
  fillChips(*chips_, genres_, genreKeys_, [this](const std::string& key) { toggleGenre(key); });
}

void MusicArtistEditPage::toggleGenre(const std::string& key) {
  toggleKey(genreKeys_, key);
  drawChips();
}

// Has to be called after each change to saving_ or uploads_, since the button does not follow them
// by itself.
void MusicArtistEditPage::drawBusy() { save_.set_sensitive(!busy()); }

Task<void> MusicArtistEditPage::pickImage(bool avatar) {
  const WeakGuard alive = life_.guard();
  Task<std::optional<std::string>> picking = evidence_photo::pickImage(ctx_);
  const std::optional<std::string> path = co_await picking;
  // Nothing picked: another upload in flight keeps its own mark.
  if (!path || !alive) co_return;
  // Begun after a file was picked, so cancelling the picker leaves the save button alone. Avatar
  // and banner can be uploading together, and each run that began here ends its own upload below.
  uploads_.begin();
  drawBusy();
  try {
    Task<evidence_photo::Jpeg> reading = evidence_photo::readJpeg(*path, avatar ? 720 : 1600, 85);
    evidence_photo::Jpeg jpeg = co_await reading;
    Task<std::string> sending = nav::musicApi().uploadPublicImage(std::move(jpeg.bytes), evidence_photo::jpegName(*path));
    const std::string url = co_await sending;
    // The upload changes just the page's copy of the address. The artist gets it when save() sends
    // avatar_ and cover_, so leaving without saving keeps the old image.
    if (alive) {
      (avatar ? avatar_ : cover_) = url;
      if (avatar) {
        drawAvatar();
      } else {
        drawBanner();
      }
    }
  } catch (...) {
    if (alive) common::vToast(*this, std::current_exception());
  }
  // uploads_ belongs to the page, so there is nothing to end once the page is gone.
  if (!alive) co_return;
  uploads_.end();
  drawBusy();
}

Task<void> MusicArtistEditPage::save() {
  // A click does nothing during a save or an upload, so the patch is not sent with an address that
  // is about to be replaced.
  if (busy()) co_return;
  const WeakGuard alive = life_.guard();
  const auto nameError = validateArtistName(name_->get_text().raw());
  const auto bioError = validateArtistBio(bio_->text());
  nameBlock_.setError(nameError);
  bioBlock_.setError(bioError);
  if (nameError || bioError) co_return;
  saving_ = true;
  drawBusy();
  try {
    Task<MArtist> patching = nav::musicApi().patchArtist(text::trim(name_->get_text().raw()), text::trim(bio_->text()),
                                                         genreKeys_, avatar_, cover_);
    co_await patching;
    if (!alive) co_return;
    // The members are settled before the route is removed, because the page may be destroyed by
    // that. The co_return then skips the lines below, which touch them.
    saving_ = false;
    drawBusy();
    // Saved: the page closes, also when another page stands above it by now.
    ctx_.navigator().removeRoute(*this);
    co_return;
  } catch (...) {
    // The page stays open with what was typed, and the button is enabled again below for another
    // try.
    if (alive) nameBlock_.setError(common::videoErrorText(std::current_exception()));
  }
  if (!alive) co_return;
  saving_ = false;
  drawBusy();
}

Task<void> openArtistEditor(const PageContext& ctx, MArtist artist) {
  // This is a plain function, not a coroutine: the page is made and pushed during the call, and
  // the caller receives the task of the push.
  return ctx.push(make<MusicArtistEditPage>(ctx, std::move(artist)));
}

}  // namespace music
