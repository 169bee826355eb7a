// The agent tokens area's entry: 我的 → "AI 助手".
#include <gtkmm.h>

#include "app/agent_tokens/agent_tokens_page.h"
#include "app/destinations.h"
#include "shared/kit/page_context.h"

namespace agent_tokens_install {

namespace {

void install(Destinations& d) {
  d.profile.agentTokens = [](const PageContext& ctx) { agent_tokens_page::open(ctx); };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace agent_tokens_install
