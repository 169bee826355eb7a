#include "shared/service/kitchen_cam.h"

#include "shared/kit/kit_bits.h"
#include "shared/kit/page_kit.h"
#include "shared/client/api_client.h"
#include "runtime/weak_guard.h"
#include "shared/kit/kv_parts.h"

using namespace page_kit;
using namespace kit_bits;
using Json = nlohmann::ordered_json;

KvKitchenCamChip::KvKitchenCamChip(bool hasCamera, const std::string& label, bool dense, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("kitchen-cam-chip");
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
    if (tappable_) shown = tap(*shown, std::move(onTap), "kitchen-cam-chip-tap");
  }
  shown->set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(*shown, false, false);
  show_all();
}

namespace {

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
  void load() {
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
      if (!alive) co_return;
      self->reply_ = std::move(reply);
      self->error_ = std::move(error);
      self->redraw();
    }(this, life_.guard()));
  }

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
    const bool cam = r.contains("has_kitchen_cam") && r["has_kitchen_cam"] == true;
    auto str = [&](const char* k) { return r.contains(k) && r[k].is_string() ? r[k].get<std::string>() : ""; };
    Gtk::Widget* chip = make<KvKitchenCamChip>(cam, str("label"), false);
    chip->set_margin_top(4);
    col->pack_start(*chip, false, false);
    Gtk::Widget* body;
    if (cam && !str("url").empty()) {
      body = player_(str("url"));
    } else if (cam) {
      auto* box = column(8);
      box->pack_start(*make<KvIcon>("play_circle", 44, KvColor{255, 255, 255, 178}), false, false);
      box->pack_start(*text("这一端不播放直播", 12.5, KvColor{255, 255, 255, 178}), false, false);
      box->set_valign(Gtk::ALIGN_CENTER);
      box->override_background_color(Gdk::RGBA("black"));
      box->set_size_request(-1, 200);
      body = make<KvCard>(*box);
    } else {
      auto* box = column(8);
      box->pack_start(*make<KvIcon>("videocam_off", 34, KvRole::tertiary), false, false);
      box->pack_start(*text(str("message"), 13.5), false, false);
      body = make<KvCard>(*box);
    }
    body->set_margin_top(16);
    col->pack_start(*body, false, false);
    auto note = [&](const std::string& icon, const std::string& s) {
      auto* n = row(7);
      n->pack_start(*make<KvIcon>(icon, 14, KvRole::tertiary), false, false);
      n->pack_start(*text(s, 11.5, KvRole::secondary), true, true);
      n->set_margin_top(8);
      col->pack_start(*n, false, false);
    };
    note("crop_free", str("coverage_note"));
    note("history", str("no_playback"));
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
  return simplePage("明厨亮灶", *make<KitchenCamBody>(title, std::move(loader), std::move(player)));
}

