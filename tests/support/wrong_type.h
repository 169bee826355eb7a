// The server sends a field of the wrong type: a reply rewrite of the fake that, while
// `on` holds, makes every value under `key`, anywhere in a JSON reply, the number 5.
//
//   auto broken = std::make_shared<bool>(true);
//   fp.rewrite("GET", "/video/v1/me/history", wrong_type::numbering(broken, "username"));
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_platform.h"

namespace wrong_type {

std::function<void(const fake::Request&, fake::Reply&)> numbering(std::shared_ptr<bool> on, std::string key);

}  // namespace wrong_type
