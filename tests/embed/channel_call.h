// Calls a channel method and runs the main loop until the reply arrives.
#pragma once

#include <gtest/gtest.h>
#include <kvembed/channel.h>

#include <optional>
#include <string>

#include "support/main_loop.h"

namespace channel_call {
// Fails the test when the reply comes inside invoke or not at all.
inline kvembed::Reply call(kvembed::Messenger& m, const std::string& channel, const std::string& method,
                           kvembed::json args = nullptr) {
  std::optional<kvembed::Reply> reply;
  m.invoke(channel, method, std::move(args), [&](kvembed::Reply r) { reply = std::move(r); });
  EXPECT_FALSE(reply.has_value()) << "answered inside invoke";
  EXPECT_TRUE(test_loop::runUntil([&] { return reply.has_value(); })) << channel << "." << method;
  return reply.value_or(kvembed::Reply{});
}
}  // namespace channel_call
