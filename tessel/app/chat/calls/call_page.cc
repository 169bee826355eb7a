/*
 * Shows the current call from CallController's public fields and sends taps back to its
 * operations. The page keeps its two video surfaces for its whole life and rebuilds the column
 * laid over them only when shapeKey() differs from the stored key; otherwise redraw() just sets
 * the text of the status or name line. Controller and renderer changes reach the page through
 * redraw_.schedule(), while the pill redraws directly. The page also reports its visibility to the
 * controller, and the home's pill depends on that.
 */
#include "app/chat/calls/call_page.h"

#include <gdk/gdkkeysyms.h>

#include "app/chat/calls/call_controller.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/video_surface.h"
#include "shared/start/permission_helper.h"

namespace chat {

namespace {

using kit_bits::text;

constexpr KvColor kWhite = KvColor::hex(0xFFFFFF);
constexpr KvColor kSoftWhite = KvColor::hex(0xFFFFFF, 0xB3);
constexpr KvColor kDimWhite = KvColor::hex(0xFFFFFF, 0x80);
constexpr KvColor kDisc = KvColor::hex(0xFFFFFF, 0x2E);
constexpr KvColor kBlack = KvColor::hex(0x000000);

// All four conditions must hold: a video call that is still connecting keeps the avatar layout
// even if the other side's track has already arrived.
bool remoteVideoShown(const CallController& c) {
  return c.video && c.remoteHasVideo && !c.remoteVideoOff && c.phase == CallPhase::active;
}

// The own picture shows from the outgoing and connecting phases on, before the other side is seen.
// An incoming call has none, since it may still be answered with voice only.
bool localPreviewShown(const CallController& c) {
  return c.video && !c.cameraOff && c.phase != CallPhase::incoming && c.phase != CallPhase::ended &&
         c.phase != CallPhase::idle;
}

// The call's permission rationale for its kind, then the answer.
Task<void> answerAfterAsking(CallController* calls, Gtk::Widget* context, WeakGuard guard, bool video) {
  // The user may take any time here and the page can go meanwhile, so the guard is tested before
  // accept(). It is passed by value to live in the coroutine's frame. A refusal neither accepts
  // nor declines: the call goes on ringing.
  const bool agreed = co_await PermissionRationale::ensureCall(*context, video);
  if (!agreed || !guard) co_return;
  co_await calls->accept(video);
}

}  // namespace

RoundButton::RoundButton(const std::string& icon, const std::string& label, KvColor background, KvColor iconColor,
                         std::function<void()> onTap, int size, bool outlinedIcon)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  get_style_context()->add_class("call-round-button");
  disc_.set_relief(Gtk::RELIEF_NONE);
  disc_.set_size_request(size, size);
  disc_.set_halign(Gtk::ALIGN_CENTER);
  disc_.set_can_focus(true);
  // Equal minimum width and height with no padding make the 50% radius a circle; clearing
  // background-image stops a theme's gradient from covering the colour.
  kv_style::setLocalCss(disc_, "background-image: none; background-color: " + background.css() +
                                   "; border-radius: 50%; border: none; box-shadow: none; padding: 0; min-width: " +
                                   std::to_string(size) + "px; min-height: " + std::to_string(size) + "px;");
  // The glyph scales with the disc: 27 px in a 60 px button, 30.6 px in the 68 px one.
  auto* glyph = Gtk::make_managed<KvIcon>(icon, 0.45 * size, iconColor, outlinedIcon);
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  disc_.add(*glyph);
  disc_.signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  // The button itself holds only an icon, so assistive tools need the name set by hand; the
  // visible caption is a separate widget outside it.
  disc_.get_accessible()->set_name(label);
  disc_.set_tooltip_text(label);
  pack_start(disc_, false, false);
  auto* caption = text(label, 12, kSoftWhite);
  caption->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*caption, false, false);
  show_all();
}

// Stacking follows the order of adding: the stage with the remote video at the bottom, then the
// column, then the own preview. Both surfaces must exist before rebuild() runs, as it uses them
// without a null check.
CallPage::CallPage(CallController& calls) : calls_(calls) {
  get_style_context()->add_class("call-page");
  kv_style::markDark(*this);
  kv_style::setLocalCss(*this, "background-color: " + kCallBackground.css() + ";");
  set_can_focus(true);
  add(overlay_);
  // The other side's video stays in the tree (1 × 1 px) while hidden, so it is drawn at
  // once when it shows.
  remote_ = Gtk::make_managed<video_surface::VideoSurface>(channel::frames());
  remote_->setBackground(Gdk::RGBA(kCallBackground.css()));
  stage_.pack_start(*remote_, true, true);
  overlay_.add(stage_);
  column_.set_margin_top(12);
  column_.set_margin_bottom(36);
  column_.set_margin_start(16);
  column_.set_margin_end(16);
  overlay_.add_overlay(column_);
  local_ = Gtk::make_managed<video_surface::VideoSurface>(channel::frames());
  local_->setMirror(true);
  local_->setFit(video_surface::Fit::cover);
  local_->setCornerRadius(12);
  local_->set_size_request(108, 150);
  local_->set_halign(Gtk::ALIGN_END);
  local_->set_valign(Gtk::ALIGN_START);
  local_->set_margin_top(56);
  local_->set_margin_end(16);
  // Keeps the show_all() below from revealing the preview; rebuild() alone decides its visibility.
  local_->set_no_show_all(true);
  overlay_.add_overlay(*local_);
  // The preview lies above the column, so pointer events have to pass through it to reach what is
  // underneath.
  overlay_.set_overlay_pass_through(*local_, true);
  calls_.setPageVisible(true);
  // Scheduled instead of drawn on the spot: a rebuild clears the column, and with it the very
  // button whose click may have raised the change.
  listening_ = calls_.listen([this] { redraw_.schedule(); });
  auto frames = [this] { redraw_.schedule(); };
  localFrames_ = calls_.localRenderer.changed.connect(frames);
  remoteFrames_ = calls_.remoteRenderer.changed.connect(frames);
  // Focus is taken on mapping so that Escape reaches the page without a click first.
  signal_map().connect([this] { grab_focus(); });
  overlay_.show_all();
  rebuild();
}

// The signals belong to the controller and its renderers, and their handlers hold `this`, so they
// must be cut before the page goes. Visibility is cleared here too, for a page destroyed without
// routeRemoved().
CallPage::~CallPage() {
  listening_.disconnect();
  localFrames_.disconnect();
  remoteFrames_.disconnect();
  calls_.setPageVisible(false);
}

// Done on removal and not left to the destructor: while pageVisible() stays true the home wants no
// pill, even if only the removed widget is still around.
void CallPage::routeRemoved() {
  listening_.disconnect();
  calls_.setPageVisible(false);
}

// Escape only closes the page and the call goes on; returning true keeps the key from other
// handlers.
bool CallPage::on_key_press_event(GdkEventKey* e) {
  if (e->keyval == GDK_KEY_Escape) {
    collapse();
    return true;
  }
  return Gtk::EventBox::on_key_press_event(e);
}

void CallPage::collapse() {
  // Deferred because the collapse button is part of the page being removed and its click is still
  // being handled. The guard covers a page that dies before the idle callback runs.
  idle::once(life_.guard(), [this] {
    if (navigator::Navigator* nav = navigator::of(*this)) nav->removeRoute(*this);
  });
}

std::string CallPage::statusText() const {
  if (calls_.phase == CallPhase::active) return calls_.timerText();
  if (calls_.phase == CallPhase::ended) return calls_.endReason;
  return calls_.status;
}

bool CallPage::remoteShown() const { return remoteVideoShown(calls_); }
bool CallPage::previewShown() const { return localPreviewShown(calls_); }

// Lists what the layout is built from. The timer and status text are left out on purpose, so a
// tick changes one label and doesn't replace the buttons. Anything new that rebuild() reads must
// be added here or it will show stale. Example: an active video call with remote video, speaker on
// and renderers ready starts with "411010001"; muting makes it "411110001".
std::string CallPage::shapeKey() const {
  const CallController& c = calls_;
  std::string key = std::to_string(static_cast<int>(c.phase));
  for (bool b : {c.video, remoteVideoShown(c), c.muted, c.speakerOn, c.cameraOff, c.remoteMuted, c.remoteVideoOff,
                 c.renderersReady})
    key += b ? '1' : '0';
  return key + c.peerName + "\n" + c.peerAvatar + "\n" + c.localRenderer.frameId() + "\n" + c.remoteRenderer.frameId();
}

void CallPage::redraw() {
  if (calls_.phase == CallPhase::idle) {
    // The call is over: the page goes.
    if (navigator::Navigator* nav = navigator::of(*this)) nav->removeRoute(*this);
    return;
  }
  if (shapeKey() != shape_) {
    rebuild();
    return;
  }
  // At most one of the two labels exists, depending on the layout rebuild() chose.
  if (status_ != nullptr) status_->setText(statusText());
  if (nameLine_ != nullptr) nameLine_->setText(calls_.peerName + "  " + statusText());
}

void CallPage::rebuild() {
  // Stored here so that the constructor's first build and later ones both leave a key for redraw()
  // to compare with.
  shape_ = shapeKey();
  const bool remote = remoteVideoShown(calls_);
  remote_->setSource(calls_.remoteRenderer.frameId());
  remote_->setFit(remote ? video_surface::Fit::cover : video_surface::Fit::contain);
  // Shown: it fills the stage; hidden: 1 × 1 px in the top-left corner.
  remote_->set_size_request(remote ? -1 : 1, remote ? -1 : 1);
  remote_->set_halign(remote ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
  remote_->set_valign(remote ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
  local_->setSource(calls_.localRenderer.frameId());
  // Set explicitly, as show_all() skips this widget.
  local_->set_visible(localPreviewShown(calls_));

  kvClear(column_);
  // The old labels went with the column's children; redraw() relies on null to know which line is
  // absent.
  status_ = nameLine_ = nullptr;
  // Top row: collapse, the title, and a spacer that keeps it centred.
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* down = Gtk::make_managed<KvIconButton>("keyboard_arrow_down", [this] { collapse(); },
                                               KvIconButtonOpts{"收起", kWhite, 30});
  down->set_size_request(48, 48);
  top->pack_start(*down, false, false);
  auto* title = text(calls_.video ? "视频通话" : "语音通话", 15, kSoftWhite);
  title->set_halign(Gtk::ALIGN_CENTER);
  top->pack_start(*title, true, true);
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  // As wide as the collapse button, 48 px, so the title is centred on the page and not just in the
  // space left over.
  spacer->set_size_request(48, 1);
  top->pack_start(*spacer, false, false);
  column_.pack_start(*top, false, false);

  // Over remote video only one line with name and status is drawn, with a shadow to stay readable
  // on bright pictures; otherwise the avatar, name and status fill the column.
  if (remote) {
    nameLine_ = text(calls_.peerName + "  " + statusText(), 14, kWhite, 500);
    nameLine_->set_halign(Gtk::ALIGN_CENTER);
    kv_style::setLocalCss(*nameLine_, "text-shadow: 0 1px 4px rgba(0,0,0,0.55);");
    column_.pack_start(*nameLine_, false, false);
  } else {
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_size_request(1, 48);
    column_.pack_start(*gap, false, false);
    auto* avatar = Gtk::make_managed<ChatAvatar>(calls_.peerName, calls_.peerAvatar, 112);
    avatar->set_halign(Gtk::ALIGN_CENTER);
    column_.pack_start(*avatar, false, false);
    auto* name = text(calls_.peerName, 16 * 1.333, kWhite, 600);
    name->set_halign(Gtk::ALIGN_CENTER);
    name->set_margin_top(16);
    column_.pack_start(*name, false, false);
    status_ = text(statusText(), 14, kSoftWhite);
    status_->set_halign(Gtk::ALIGN_CENTER);
    status_->set_margin_top(8);
    column_.pack_start(*status_, false, false);
    // Only this layout has the notes. When the other side turns its camera off in a video call,
    // remoteVideoShown() turns false, the avatar returns and the notes can appear; in a voice call
    // the camera flag is ignored.
    if (calls_.phase == CallPhase::active) {
      std::vector<std::string> notes;
      if (calls_.remoteMuted) notes.push_back("对方已静音");
      if (calls_.video && calls_.remoteVideoOff) notes.push_back("对方关了摄像头");
      for (const auto& n : notes) {
        auto* note = text(n, 12, kDimWhite);
        note->set_halign(Gtk::ALIGN_CENTER);
        note->set_margin_top(6);
        column_.pack_start(*note, false, false);
      }
    }
  }
  // Packed from the end, so the buttons stay at the bottom whatever the height of the content
  // above.
  column_.pack_end(*controls(), false, false);
  column_.show_all();
}

// An active toggle is inverted, black on a white disc. `outlined` counts only while it is off, so
// switching on also fills the glyph.
Gtk::Widget* CallPage::toggle(const std::string& icon, const std::string& label, bool on, std::function<void()> tap,
                              bool outlined) {
  return Gtk::make_managed<RoundButton>(icon, label, on ? kWhite : kDisc, on ? kBlack : kWhite, std::move(tap), 60,
                                        outlined && !on);
}

Gtk::Widget* CallPage::controls() {
  // The handlers below capture `c` by reference; since it is itself a reference, they refer to the
  // controller and not to this local, and remain usable after controls() returns.
  CallController& c = calls_;
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 22);
  area->get_style_context()->add_class("call-controls");
  auto spread = [](std::vector<Gtk::Widget*> buttons) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    // Equal shares keep buttons evenly spaced for two, three or four of them.
    row->set_homogeneous(true);
    for (auto* b : buttons) {
      b->set_halign(Gtk::ALIGN_CENTER);
      row->pack_start(*b, true, true);
    }
    return row;
  };
  if (c.phase == CallPhase::ended) {
    area->set_size_request(-1, 72);
    return area;
  }
  if (c.phase == CallPhase::incoming) {
    std::vector<Gtk::Widget*> row;
    row.push_back(Gtk::make_managed<RoundButton>("call_end", "拒绝", kCallRed, kWhite, [&c] { c.decline(); }, 60));
    // The page, not the tapped button, is the context for the permission question, because a
    // rebuild may remove the button while the question is open.
    const auto guard = life_.guard();
    // A video call gets a third button that answers with voice only; a voice call has just decline
    // and accept.
    if (c.video)
      row.push_back(Gtk::make_managed<RoundButton>("mic", "只开语音", kDisc, kWhite, [this, guard] {
        ::detach(answerAfterAsking(&calls_, this, guard, false));
      }, 60));
    row.push_back(Gtk::make_managed<RoundButton>(c.video ? "videocam" : "call", "接听", kCallGreen, kWhite,
                                                 [this, guard] {
                                                   ::detach(answerAfterAsking(&calls_, this, guard, calls_.video));
                                                 },
                                                 60));
    area->pack_start(*spread(row), false, false);
    return area;
  }
  std::vector<Gtk::Widget*> row;
  // Handlers don't restyle their button: the controller's change alters the shape key and the
  // rebuild brings the new look.
  row.push_back(c.muted ? toggle("mic_off", "已静音", true, [&c] { c.toggleMute(); })
                        : toggle("mic", "静音", false, [&c] { c.toggleMute(); }));
  row.push_back(c.speakerOn ? toggle("volume_up", "免提", true, [&c] { ::detach(c.toggleSpeaker()); })
                            : toggle("volume_down", "免提", false, [&c] { ::detach(c.toggleSpeaker()); }, true));
  if (c.video) {
    row.push_back(c.cameraOff ? toggle("videocam_off", "摄像头已关", true, [&c] { c.toggleCamera(); })
                              : toggle("videocam", "摄像头", false, [&c] { c.toggleCamera(); }, true));
    row.push_back(toggle("cameraswitch", "翻转", false, [&c] { ::detach(c.switchCamera()); }));
  }
  area->pack_start(*spread(row), false, false);
  auto* end = Gtk::make_managed<RoundButton>("call_end", "挂断", kCallRed, kWhite, [&c] { c.hangup(); }, 68);
  end->set_halign(Gtk::ALIGN_CENTER);
  area->pack_start(*end, false, false);
  return area;
}

// ------------------------------------------------------------------ the pill

CallPill::CallPill(CallController& calls, std::function<void()> onTap) : calls_(calls) {
  get_style_context()->add_class("call-pill");
  set_relief(Gtk::RELIEF_NONE);
  kv_style::setLocalCss(*this, "background-image: none; background-color: " + kCallGreen.css() +
                                   "; border-radius: 999px; border: none; padding: 6px 14px;"
                                   " box-shadow: 0 2px 4px rgba(0,0,0,0.28), 0 4px 8px rgba(0,0,0,0.16);");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  icon_ = Gtk::make_managed<KvIcon>(calls.video ? "videocam" : "call", 16, kWhite);
  // Qualified because the member text() hides the helper of that name; redraw() fills the label
  // in.
  label_ = kit_bits::text("", 13, kWhite, 600);
  row->pack_start(*icon_, false, false);
  row->pack_start(*label_, false, false);
  add(*row);
  signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  // Drawn directly, since redraw() only updates the icon and label in place and replaces no
  // widget.
  listening_ = calls_.listen([this] { redraw(); });
  redraw();
  show_all();
}

CallPill::~CallPill() { listening_.disconnect(); }

// With a peer named A, 65 seconds into an active call, this gives "与 A 通话中 01:05"; in other phases
// the name is followed by the controller's status.
std::string CallPill::text() const {
  if (calls_.phase == CallPhase::active) return "与 " + calls_.peerName + " 通话中 " + calls_.timerText();
  return calls_.peerName + " " + calls_.status;
}

void CallPill::redraw() {
  icon_->setIcon(calls_.video ? "videocam" : "call");
  label_->setText(text());
  get_accessible()->set_name(text());
}

}  // namespace chat
