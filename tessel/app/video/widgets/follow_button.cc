/*
 * Shows a person's follow state as a button and asks the server to flip it when clicked. draw()
 * builds the button from `person_` and `busy_`, toggle() sends the request, and the result goes to
 * the owner through the callback. `person_` changes only when the owner calls setPerson().
 */
#include "app/video/widgets/follow_button.h"

#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_style.h"

namespace video {

FollowButton::FollowButton(PageContext ctx, VideoApi api, VPerson person, std::function<void(VPerson)> onChanged,
                           bool outlined)
    : ctx_(std::move(ctx)), api_(api), person_(std::move(person)), onChanged_(std::move(onChanged)), outlined_(outlined) {
  get_style_context()->add_class("video-follow");
  draw();
}

void FollowButton::draw() {
  kvClear(*this);
  const bool followed = person_.followed;
  // Outlined: one button whose colour tells the state. Plain: filled to follow.
  const std::string label = followed ? "已关注" : outlined_ ? "关注" : "+ 关注";
  const std::string kind = followed || outlined_ ? "outlined" : "filled";
  const WeakGuard alive = life_.guard();
  // `followed` is captured as drawn, so a click asks for the opposite of what the label showed.
  button_ = kvButton(label, kind, [this, alive, followed] {
    if (alive && !busy_) detach(toggle(!followed));
  });
  button_->set_size_request(64, 32);
  button_->set_valign(Gtk::ALIGN_CENTER);
  button_->set_sensitive(!busy_);
  auto* text = dynamic_cast<Gtk::Label*>(button_->get_child());
  if (outlined_ && text != nullptr) {
    const KvColors& p = kv_style::paletteOf(*this);
    const KvColor ink = followed ? p.secondary : p.accent;
    kv_style::setLocalCss(*button_, "border-color: " + (followed ? p.hairline : p.accent).css() + "; color: " +
                                        ink.css() + "; font-weight: 600;");
    kv_style::setLocalCss(*text, "color: " + ink.css() + ";");
  }
  button_->get_style_context()->add_class(followed ? "video-follow-on" : "video-follow-off");
  pack_start(*button_, false, false);
  show_all();
}

// The members needed later are copied before the first wait, since the button may be destroyed
// during it. After each wait `alive` is checked before a member is touched.
Task<void> FollowButton::toggle(bool follow) {
  const WeakGuard alive = life_.guard();
  const PageContext ctx = ctx_;
  VideoApi api = api_;
  const VPerson person = person_;
  const bool in = co_await session::ensureLoggedIn(ctx);
  if (!in || !alive) co_return;
  busy_ = true;
  // Scheduled and not drawn at once: draw() destroys the button, whose click may still be running.
  redraw_.schedule();
  try {
    Task<Json> asking = api.follow(person.id, follow);
    const Json reply = co_await std::move(asking);
    // If the reply has no fan count, the count from before the request is kept.
    const VPerson changed = person.copyWith(chat::lenient::_bool(chat::lenient::at(reply, "followed")),
                                            chat::lenient::_int(chat::lenient::at(reply, "fans"), person.fans));
    if (!alive) co_return;
    busy_ = false;
    redraw_.schedule();
    // Called last, after the busy state is cleared, because the owner may rebuild and destroy this
    // button in it.
    if (onChanged_) onChanged_(changed);
    co_return;
  } catch (const ApiException& e) {
    if (alive) ctx.snack(e.message);
  }
  if (alive) {
    busy_ = false;
    redraw_.schedule();
  }
}

void FollowButton::setPerson(VPerson person) {
  person_ = std::move(person);
  redraw_.schedule();
}

}  // namespace video
