// What the forum's lists of people keep of each person: the card (the pager's item, by
// id) and whether a follow request for them runs. Rows are rebuilt whenever the lazy list
// or a refresh asks, so the state lives here and not in a row. GTK-free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/forum/models.h"
#include "runtime/task.h"
#include "shared/common/cursor_pager.h"

namespace forum {

class ForumApi;

// A follow reply: `followed` only for the JSON value true; `fans` leniently, else 0.
struct FFollowReply {
  bool followed = false;
  int64_t fans = 0;
  static FFollowReply of(const Json& reply);
};

using FPeoplePager = CursorPager<VPerson>;

class FPeople : public std::enable_shared_from_this<FPeople> {
 public:
  // Over the list's pager (none: a lone row that keeps its own card).
  static std::shared_ptr<FPeople> over(std::shared_ptr<FPeoplePager> pager);
  static std::shared_ptr<FPeople> alone(VPerson person);

  // The card the list holds for `id` now, or none.
  std::optional<VPerson> person(int64_t id) const;
  bool busy(int64_t id) const { return busy_.contains(id); }
  // Tells the rows to draw again.
  sigc::signal<void()> changed;

  // Follows or unfollows `id` (the opposite of its card) and waits for the reply, which
  // then replaces the card everywhere the list shows it. The refusal's message, or none.
  // Nothing is sent while that person's request runs; other people stay usable.
  Task<std::optional<std::string>> toggle(ForumApi& api, int64_t id);

 private:
  void apply(int64_t id, const FFollowReply& reply);

  std::weak_ptr<FPeoplePager> pager_;
  std::optional<VPerson> lone_;
  std::set<int64_t> busy_;
};

}  // namespace forum
