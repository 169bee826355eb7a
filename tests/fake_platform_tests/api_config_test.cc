// The origins come from the build; the test hook works only before the first read.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "shared/client/api_config.h"

namespace {

// One test on purpose: the settings are process-wide and a read cannot be undone.
TEST(ApiConfig, TestHookPointsAtTheFakePlatformOnlyBeforeTheFirstRead) {
  fake::FakePlatform p;
  for (const char* bad : {"", "127.0.0.1:80", "ftp://127.0.0.1", "http://127.0.0.1:1/", "http://127.0.0.1/api",
                          "http://127.0.0.1?x=1", "http://user@127.0.0.1", "http://"}) {
    EXPECT_FALSE(api_config::setApiOriginForTests(bad)) << bad;
  }
  ASSERT_TRUE(api_config::setApiOriginForTests(p.origin()));
  ASSERT_TRUE(api_config::setApiOriginForTests(p.origin()));  // still unread: may be set again
  EXPECT_EQ(api_config::apiOrigin(), p.origin());
  EXPECT_FALSE(api_config::setApiOriginForTests("http://127.0.0.1:9"));
  EXPECT_EQ(api_config::apiOrigin(), p.origin());

  // The web origin is its own setting: the build's value until read, then fixed.
  EXPECT_EQ(api_config::webOrigin(), KV_WEB_ORIGIN);
  EXPECT_FALSE(api_config::setWebOriginForTests(p.origin()));
  EXPECT_EQ(api_config::webOrigin(), KV_WEB_ORIGIN);
}

}  // namespace
