/*
 * Fetches a verification status, answers questions about it, and submits a name and number to have
 * them verified. load() replaces status_ as a whole, and verified() and realName() read it
 * tolerantly, so a missing or odd reply reads as not verified. submit() trims, checks with
 * refusal(), sends, and on success runs load(), so the new state is the server's answer and not an
 * assumption. Views follow along through changed and snack.
 */
#include "app/profile/identity_state.h"

#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

namespace identity_state {

std::optional<std::string> refusal(const std::string& name, const std::string& idNo) {
  if (text::graphemeLength(name) < 2 || text::graphemeLength(idNo) != 18) return "请填写真实姓名与 18 位身份证号";
  return std::nullopt;
}

IdentityState::IdentityState(ApiClient& root) : root_(root), api_(root.within(cancelScope())) {}

bool IdentityState::verified() const {
  if (!status_ || !status_->is_object()) return false;
  auto it = status_->find("verified");
  return it != status_->end() && it->is_boolean() && it->get<bool>();
}

std::string IdentityState::realName() const { return status_ ? lenient::textOr(*status_, "real_name") : ""; }

Task<void> IdentityState::load() {
  // Holds the object through the awaits, since the caller may drop its last reference meanwhile.
  auto self = shared_from_this();
  Json reply;
  try {
    Task<Json> call = api_.identityStatus();
    reply = co_await std::move(call);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    reply = Json{{"verified", false}};  // the form, without a message
  }
  if (!mounted()) co_return;
  status_ = std::move(reply);
  changed.emit();
}

namespace {

Task<void> verify(ApiClient& root, std::string name, std::string idNo) {
  Task<Json> call = root.verifyIdentity(std::move(name), std::move(idNo));
  co_await std::move(call);
}

}  // namespace

Task<bool> IdentityState::submit(std::string name, std::string idNo) {
  auto self = shared_from_this();
  name = text::trim(name);
  idNo = text::trim(idNo);
  // A second call during a running submit returns false without a snackbar.
  if (submitting_) co_return false;
  if (std::optional<std::string> no = refusal(name, idNo)) {
    snack.emit(*no, 4000);
    co_return false;
  }
  submitting_ = true;
  changed.emit();
  bool ok = false;
  try {
    Task<void> call = verify(root_, std::move(name), std::move(idNo));
    co_await std::move(call);
    ok = true;
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther), 4000);
  }
  // The result is still reported after the screen has gone, but no member is changed and no signal
  // sent.
  if (!mounted()) co_return ok;
  if (ok) {
    snack.emit("实名认证完成 ✓", 4000);
    Task<void> reload = load();
    co_await std::move(reload);
  }
  // Checked again because the reload also suspends. submitting_ stays true until that reload ends,
  // which keeps a second submit out.
  if (mounted()) {
    submitting_ = false;
    changed.emit();
  }
  co_return ok;
}

}  // namespace identity_state
