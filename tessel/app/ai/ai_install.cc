// The AI area's entry for other areas: 我的 AI 机器人.
#include "app/ai/my_ai_bots_page.h"
#include "app/destinations.h"
#include "shared/kit/page_context.h"

namespace ai_install {

namespace {
void install(Destinations& d) {
  d.profile.myAiBots = [](const PageContext& ctx) { my_ai_bots_page::open(ctx); };
}
}  // namespace

static destinations::Installer installer{&install};

}  // namespace ai_install
