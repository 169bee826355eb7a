/*
 * Builds the kitchen camera's chip and its status page. KitchenCamPage wraps a KitchenCamBody,
 * which starts the given loader from its constructor, shows a spinner meanwhile and rebuilds its
 * children from reply_ and error_ once the answer is in. A loaded record goes through content(),
 * which reuses the full chip and then picks one of three bodies: the injected player, a black box
 * with a notice, or the record's message. The answer arrives asynchronously, so a life guard is
 * checked before the widget is touched again.
 */
#include "shared/service/kitchen_cam.h"

#include "shared/kit/kit_bits.h"
#include "shared/kit/page_kit.h"
#include "shared/client/api_client.h"
#include "runtime/weak_guard.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"
#include "shared/models/lenient.h"

#include <cmath>

using namespace page_kit;
using namespace kit_bits;
using Json = nlohmann::ordered_json;

// The dense forms ignore onTap. In the full form a camera with an action turns the label "A" into
// "A · 后厨直播中"; with a camera but no action it stays "A".
KvKitchenCamChip::KvKitchenCamChip(bool hasCamera, const std::string& label, bool dense, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("kitchen-cam-chip");
  // Settled before onTap is moved away below. Both the label's suffix and the tap wrapper read
  // this flag, so the live wording appears only on a chip that has a tap handler.
  tappable_ = !dense && hasCamera && onTap;
  Gtk::Widget* shown;
  if (dense && hasCamera) {
    auto* r = row(3);
    r->pack_start(*make<KvIcon>("videocam", 11, KvRole::green), false, false);
    r->pack_start(*text(label, 10.5, KvRole::green, 400, 1), false, false);
    padded(*r, 5, 1);
    Framed::Look look;
    look.radius = 4;
    look.fill = KvRole::green;
    look.fillOpacity = 0.12;
    shown = make<Framed>(*r, look);
  } else if (dense) {
    shown = text(label, 10.5, KvRole::secondary, 400, 1);
  } else {
    auto* r = row(6);
    r->pack_start(*make<KvIcon>(hasCamera ? "videocam" : "videocam_off", 14, hasCamera ? KvRole::green : KvRole::secondary),
                  false, false);
    r->pack_start(*text(label + (tappable_ ? " · 后厨直播中" : ""), 12, hasCamera ? KvRole::ink : KvRole::secondary, 400, 1),
                  false, false);
    padded(*r, 10, 4);
    Framed::Look look;
    look.radius = 100;
    look.line = KvRole::hairline;
    shown = make<Framed>(*r, look);
    // The wrapper replaces the frame as `shown`, so the alignment and packing below act on the
    // outermost widget.
    if (tappable_) shown = tap(*shown, std::move(onTap), "kitchen-cam-chip-tap");
  }
  shown->set_valign(Gtk::ALIGN_CENTER);
  // Start alignment keeps the chip at its natural width where a parent would otherwise stretch it.
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(*shown, false, false);
  show_all();
}

namespace {

// Its one child, drawn inside rounded corners.
class RoundClip : public Gtk::Box {
 public:
  RoundClip(Gtk::Widget& child, double radius) : radius_(radius) {
    get_style_context()->add_class("kitchen-cam-clip");
    pack_start(child, true, true);
  }

 protected:
  // Traces the outline clockwise from the top right corner: cairo's angles grow clockwise because
  // y points down, and each arc is joined to the one before by a straight edge. The clip has to be
  // set before the base class draws, since that call draws the child.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height(), r = radius_;
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 1.5 * M_PI);
    cr->close_path();
    cr->clip();
    return Gtk::Box::on_draw(cr);
  }

 private:
  double radius_;
};

// The camera page: error with retry, spinner, or the record's content.
class KitchenCamBody : public Gtk::Box {
 public:
  KitchenCamBody(std::string title, KitchenCamLoader loader, KitchenCamPlayerBuilder player)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), title_(std::move(title)), loader_(std::move(loader)),
        player_(std::move(player)) {
    redraw();
    load();
  }
 private:
  // Runs the loader once and stores its outcome; also the retry action of the error view. Nothing
  // is redrawn at the start, so after a failure the error stays up until the new answer replaces
  // it.
  void load() {
    // The lambda captures nothing and takes `self` and the guard as parameters: parameters are
    // copied into the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension.
    detach([](KitchenCamBody* self, WeakGuard alive) -> Task<void> {
      std::optional<Json> reply;
      std::optional<std::string> error;
      try {
        Task<Json> call = self->loader_();
        reply = co_await call;
      } catch (const ApiException& e) {
        error = e.message;
      } catch (...) {
        error = "加载失败";
      }
      // The page may be closed while the loader runs; from here on `self` may be used only if the
      // guard still holds.
      if (!alive) co_return;
      // Both fields are overwritten together, so a successful retry also clears the earlier error.
      self->reply_ = std::move(reply);
      self->error_ = std::move(error);
      self->redraw();
    }(this, life_.guard()));
  }

  // Rebuilds the whole body from the two optionals: an error wins, neither one set means still
  // loading, otherwise the record is shown.
  void redraw() {
    kvClear(*this);
    if (error_) {
      pack_start(*make<KvError>(*error_, [this] { load(); }), true, true);
    } else if (!reply_) {
      pack_start(*spinner(), true, true);
    } else {
      pack_start(*content(*reply_), true, true);
    }
    show_all();
  }

  Gtk::Widget* content(const Json& r) {
    auto* col = column(0);
    padded(*col, 20, 16);
    col->pack_start(*text(title_, 17, KvRole::ink, 600), false, false);
    // Exactly true: the text "true" or 1 is no camera.
    const bool cam = lenient::boolean(r, "has_kitchen_cam") == std::optional<bool>(true);
    auto str = [&](const char* k) { return lenient::textOr(r, k); };
    Gtk::Widget* chip = make<KvKitchenCamChip>(cam, str("label"), false);
    chip->set_margin_top(4);
    col->pack_start(*chip, false, false);
    Gtk::Widget* body;
    // A camera without a stream URL must not reach the player builder; it gets the black notice
    // box instead.
    if (cam && !str("url").empty()) {
      body = make<RoundClip>(*player_(str("url")), 8);
    } else if (cam) {
      auto* box = column(8);
      box->pack_start(*make<KvIcon>("play_circle", 44, KvColor{255, 255, 255, 178}), false, false);
      auto* noLive = text("这一端不播放直播", 12.5, KvColor{255, 255, 255, 178});
      noLive->set_halign(Gtk::ALIGN_CENTER);
      box->pack_start(*noLive, false, false);
      box->set_valign(Gtk::ALIGN_CENTER);
      auto* centred = column(0);
      centred->pack_start(*box, true, false);
      Framed::Look look;
      look.radius = 8;
      look.fill = KvColor{0, 0, 0, 255};
      auto* black = make<Framed>(*centred, look);
      black->get_style_context()->add_class("kitchen-cam-no-live");
      body = make<KvCard>(*make<KvRatio>(*black, 9.0 / 16.0));
    } else {
      auto* box = column(8);
      box->pack_start(*make<KvIcon>("videocam_off", 34, KvRole::tertiary), false, false);
      TextStyle st = brand::kvSans(13.5, {KvRole::ink});
      st.height = 1.5;
      auto* message = make<KvLabel>(str("message"), st);
      message->set_line_wrap(true);
      message->set_justify(Gtk::JUSTIFY_CENTER);
      message->set_halign(Gtk::ALIGN_CENTER);
      message->get_style_context()->add_class("kitchen-cam-message");
      box->pack_start(*message, false, false);
      body = make<KvCard>(*box);
    }
    body->set_margin_top(16);
    col->pack_start(*body, false, false);
    bool first = true;
    auto note = [&](const std::string& icon, const std::string& s) {
      auto* n = row(7);
      n->get_style_context()->add_class("kitchen-cam-note");
      auto* i = make<KvIcon>(icon, 14, KvRole::tertiary);
      i->set_valign(Gtk::ALIGN_START);
      n->pack_start(*i, false, false);
      TextStyle st = brand::kvSans(11.5, {KvRole::secondary});
      st.height = 1.5;
      auto* l = make<KvLabel>(s, st);
      l->set_line_wrap(true);
      l->set_xalign(0);
      n->pack_start(*l, true, true);
      // The first note stands 18 px off the body, later ones 8 px apart; `first` is shared by the
      // calls through the reference capture.
      n->set_margin_top(first ? 18 : 8);
      first = false;
      col->pack_start(*n, false, false);
    };
    note("crop_free", str("coverage_note"));
    note("history", str("no_playback"));
    // Only the key's presence counts: a null "checked_at" still brings the note, and its value is
    // not displayed.
    if (r.contains("checked_at")) note("verified", "平台每半小时探一次画面;连不上会自动把标识改回「无明厨亮灶」");
    return col;
  }

  std::string title_;
  KitchenCamLoader loader_;
  KitchenCamPlayerBuilder player_;
  std::optional<Json> reply_;
  std::optional<std::string> error_;
  LifeToken life_;
};

}  // namespace

Gtk::Widget* KitchenCamPage(const std::string& title, KitchenCamLoader loader, KitchenCamPlayerBuilder player) {
  KvPageOpts o;
  o.appBar = backBar("明厨亮灶");
  o.maxWidth = 1440;
  auto* page = make<KvPageScaffold>(*scroller(*make<KitchenCamBody>(title, std::move(loader), std::move(player))), o);
  page->show_all();
  return page;
}

