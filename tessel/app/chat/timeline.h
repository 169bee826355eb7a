// One chat's message window: server messages in ascending seq, then this device's
// unsent messages (seq 0) in the order they were added. The operations keep that order;
// none notifies (the caller does, through the store).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/chat/models.h"

namespace chat {

class ChatTimeline {
 public:
  std::vector<MessagePtr> items;
  bool loaded = false;
  bool hasOlder = true;
  bool detached = false;
  bool loadingOlder = false;

  std::optional<size_t> indexOfSeq(int64_t seq) const;
  MessagePtr bySeq(int64_t seq) const;
  // A server message inserted in place, or replacing the one of its seq; an unsent echo
  // with its random_id goes.
  void upsert(MessagePtr message);
  void clearUpTo(int64_t upto);
  void removeSeqs(const std::vector<int64_t>& seqs);
  // The newest server message (seq above 0), if any.
  MessagePtr newestServer() const;

 private:
  // `items` as last found in order, message by message (held, so no address is reused
  // while it is compared). While `items` still holds exactly these, a seq the bisection
  // missed is not there and a new one's place can be bisected too: no scan.
  mutable std::vector<MessagePtr> ordered_;
  bool inOrder() const;
  // indexOfSeq; `ordered` tells a miss found without a scan.
  std::optional<size_t> find(int64_t seq, bool& ordered) const;
};

}  // namespace chat
