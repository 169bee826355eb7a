/*
 * Puts text on the clipboard and reads it back, non-ASCII characters included; an empty string
 * reads back as nullopt.
 */
#include <gtest/gtest.h>

#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "support/main_loop.h"

namespace {

TEST(Clipboard, TextRoundTrip) {
  navigator::gtkmmReady("");
  clipboard::setText("拼单码 AB12 已复制");
  EXPECT_EQ(test_loop::await(clipboard::getText()), std::optional<std::string>("拼单码 AB12 已复制"));
  clipboard::setText("");
  EXPECT_EQ(test_loop::await(clipboard::getText()), std::nullopt);
}

}  // namespace
