// Opening a mini-app on this desktop, a link's landing page, glyphs and icons.
#include "app/miniapp/miniapp_container.h"
#include "app/miniapp/miniapp_glyph.h"
#include "app/miniapp/miniapp_icon.h"
#include "app/miniapp/miniapp_link.h"
#include "app/destinations.h"
#include "miniapp_fixture.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "shared/client/session_store.h"
#include "shared/start/privacy_gate_state.h"
#include "support/window.h"

namespace miniapp_test {
namespace {

constexpr const char* kId = "kv0123456789abcdef";

class Landing : public MiniAppTest {
 protected:
  // Pushes the landing page of `uri` as the route generator would; true once it closed.
  bool land(const std::string& uri) {
    // The page is expected to close without help, so the depth before the push is the target. The
    // depth alone isn't enough: the closing transition must have ended too, so that a following
    // push or screenshot starts from a still window.
    const size_t before = win.nav.depth();
    detach(win.nav.push(MiniAppLinkPage::create(pages.ctx, uri), navigator::RouteOptions::named(uri)));
    test_window::settle();
    return soon([&] { return win.nav.depth() == before && !win.nav.transitioning(); });
  }
  // Writes the accepted policy version. Landing goes on only when it equals kPolicyVersion; an
  // older version and an empty one both end it.
  void consent(const std::string& version) { pages.ctx.prefs().setString(privacy_gate::kPrefKey, version); }
};

TEST_F(Landing, AnAcceptedLinkOffersTheWebVersionAndClosesItself) {
  consent(privacy_gate::kPolicyVersion);
  ASSERT_TRUE(land(std::string("/m/") + kId + "?startapp=ref_42&v=trial"));
  EXPECT_EQ(snackbar(), container::kNoRuntimeText) << "the snackbar outlives the page";
  shot("miniapp_snackbar");
  ASSERT_TRUE(win.host.triggerSnackbarAction());
  ASSERT_TRUE(soon([&] { return !opened.empty(); }));
  // The link's startapp and v values are accepted, but they aren't carried over: the web address
  // ends with the id.
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(kWeb) + "/web/#/m/" + kId}));
}

TEST_F(Landing, AnotherConsentOrABadLinkClosesSilently) {
  // Each row breaks one condition. The first two pair a good link with the wrong consent, the last
  // two pair the right consent with a bad link: upper-case letters in the id, and a trailing
  // slash.
  for (const auto& [version, uri] : std::vector<std::pair<std::string, std::string>>{
           {"2025-01-01", std::string("/m/") + kId},
           {"", std::string("/m/") + kId},
           {privacy_gate::kPolicyVersion, "/m/kv0123456789ABCDEF"},
           {privacy_gate::kPolicyVersion, std::string("/m/") + kId + "/"}}) {
    SCOPED_TRACE(version + " " + uri);
    consent(version);
    EXPECT_TRUE(land(uri));
    EXPECT_EQ(snackbar(), "");
  }
}

TEST_F(Landing, SignedOutItRestoresTheSavedSessionFirst) {
  consent(privacy_gate::kPolicyVersion);
  const size_t checks = fp.requestsTo("GET", "/auth/me").size();
  session_store::Saved saved;
  // The live token has to be read and saved before testSession({}) drops it. The fake service
  // still accepts it, which is what lets the restore succeed.
  saved.token = *api.token();
  saved.userId = me.id;
  saved.name = me.name;
  saved.role = "customer";
  ASSERT_TRUE(session_store::save(saved));
  api.testSession({});  // signed out in memory; the saved session stays
  ASSERT_FALSE(api.signedIn());
  ASSERT_TRUE(land(std::string("/m/") + kId));
  EXPECT_TRUE(api.signedIn());
  // The count was taken before landing, so an increase shows that the restored session was checked
  // with the service and not just read back from storage.
  EXPECT_GT(fp.requestsTo("GET", "/auth/me").size(), checks);
  EXPECT_EQ(snackbar(), container::kNoRuntimeText);
}

TEST_F(Landing, TheBotsAndSearchEntryShowsTheSameSnackbar) {
  // The id is passed on unchecked here, unlike a link's, so an odd one such as "../x" gets as far
  // as the web address. The slash is escaped there to keep it one segment; ".." has no character
  // that escaping would change, so it gets no address.
  pages.ctx.dest().miniApps.openMiniApp(pages.ctx, "../x", std::nullopt, std::nullopt, false);
  test_window::settle();
  EXPECT_EQ(snackbar(), container::kNoRuntimeText);
  ASSERT_TRUE(win.host.triggerSnackbarAction());
  ASSERT_TRUE(soon([&] { return !opened.empty(); }));
  // A sender's id stays one segment of the web page; one that cannot be one offers nothing.
  EXPECT_EQ(opened.back(), std::string(kWeb) + "/web/#/m/..%2Fx");
  EXPECT_FALSE(container::miniAppWebUrl("..").has_value());
}

// Surrounding spaces are trimmed, then the icon counts if it is a single ideograph, including
// those outside the basic block such as U+3400, U+F900 and the four-byte U+20000. Two ideographs,
// a path, an empty string, kana and hangul all fall back to the initial of the name.
TEST(MiniAppGlyph, OneIdeographOrTheNamesInitial) {
  const std::string initial = brand::kvInitialOf("公交");
  struct Case {
    const char* icon;
    std::string glyph;
  } cases[] = {
      {"购", "购"},       {"  购 ", "购"},        {"\xEF\xA4\x80", "\xEF\xA4\x80"},  // U+F900
      {"\xF0\xA0\x80\x80", "\xF0\xA0\x80\x80"},                                   // U+20000
      {"购物", initial},   {"/img/a.png", initial}, {"", initial},
      {"あ", initial},     {"한", initial},          {"\xE3\x90\x80", "\xE3\x90\x80"},  // U+3400
  };
  for (const auto& c : cases) {
    models::MiniAppCard card;
    card.name = "公交";
    card.icon = c.icon;
    EXPECT_EQ(container::miniAppGlyphOf(card), c.glyph) << c.icon;
  }
}

// A path under /img/ is trimmed and put after the service's base address, and a full web address
// is kept as it is. A missing leading slash or another folder gives no picture, and the icon then
// draws the same glyph as miniAppGlyphOf.
TEST_F(MiniAppTest, AnIconIsAPictureOnlyForImgPathsAndWebAddresses) {
  struct Case {
    const char* icon;
    std::optional<std::string> picture;
  } cases[] = {
      {" /img/x.png ", api.baseUrl() + "/img/x.png"},
      {"https://img.example.com/x.png", "https://img.example.com/x.png"},
      {"img/x.png", std::nullopt},
      {"/media/x.png", std::nullopt},
      {"购", std::nullopt},
  };
  for (const auto& c : cases) {
    models::MiniAppCard card;
    card.name = "Bus Line";
    card.icon = c.icon;
    MiniAppIcon icon(card, api, 44);
    EXPECT_EQ(icon.picture(), c.picture) << c.icon;
    if (!c.picture) {
      EXPECT_EQ(icon.glyph(), container::miniAppGlyphOf(card)) << c.icon;
    }
  }
}

}  // namespace
}  // namespace miniapp_test
