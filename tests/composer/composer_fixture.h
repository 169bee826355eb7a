// What the composer tests share: an entity made in one line.
#pragma once

#include <string>

#include "app/chat/models.h"

namespace composer_test {

inline chat::MsgEntity ent(std::string type, int64_t offset, int64_t length) {
  chat::MsgEntity e;
  e.type = std::move(type);
  e.offset = offset;
  e.length = length;
  return e;
}

}  // namespace composer_test
