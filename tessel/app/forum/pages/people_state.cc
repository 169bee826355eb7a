#include "app/forum/pages/people_state.h"

#include "app/forum/api.h"
#include "shared/client/api_errors.h"
#include "shared/models/chat_lenient.h"

namespace forum {

FFollowReply FFollowReply::of(const Json& reply) {
  FFollowReply r;
  if (!reply.is_object()) return r;
  const auto f = reply.find("followed");
  r.followed = f != reply.end() && f->is_boolean() && f->get<bool>();
  const auto fans = reply.find("fans");
  if (fans != reply.end()) r.fans = chat::lenient::_int(*fans, 0);
  return r;
}

std::shared_ptr<FPeople> FPeople::over(std::shared_ptr<FPeoplePager> pager) {
  auto out = std::make_shared<FPeople>();
  out->pager_ = pager;
  return out;
}

std::shared_ptr<FPeople> FPeople::alone(VPerson person) {
  auto out = std::make_shared<FPeople>();
  out->lone_ = std::move(person);
  return out;
}

std::optional<VPerson> FPeople::person(int64_t id) const {
  if (lone_) return lone_->id == id ? lone_ : std::nullopt;
  if (auto pager = pager_.lock())
    for (const VPerson& p : pager->items())
      if (p.id == id) return p;
  return std::nullopt;
}

void FPeople::apply(int64_t id, const FFollowReply& reply) {
  if (lone_) {
    if (lone_->id == id) lone_ = lone_->copyWith(reply.followed, reply.fans);
    return;
  }
  auto pager = pager_.lock();
  if (!pager || pager->disposed()) return;
  for (VPerson& p : pager->mutableItems())
    if (p.id == id) p = p.copyWith(reply.followed, reply.fans);
  pager->touch();
}

Task<std::optional<std::string>> FPeople::toggle(ForumApi& api, int64_t id) {
  const std::optional<VPerson> p = person(id);
  if (!p || busy(id)) co_return std::nullopt;
  std::shared_ptr<FPeople> self = shared_from_this();
  busy_.insert(id);
  changed.emit();
  std::optional<std::string> refused;
  std::exception_ptr other;
  try {
    Task<Json> call = api.follow(id, !p->followed);
    const Json reply = co_await std::move(call);
    apply(id, FFollowReply::of(reply));
  } catch (const ApiException& e) {
    refused = e.message;
  } catch (...) {
    other = std::current_exception();
  }
  busy_.erase(id);
  changed.emit();
  if (other) std::rethrow_exception(other);
  co_return refused;
}

}  // namespace forum
