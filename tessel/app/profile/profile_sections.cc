/*
 * Builds the section cards as plain data from the visible channels and the current profile state.
 * sections() asks channelEntries() and browseLabel() for each channel, then appends the personal
 * cards for a signed-in user. Nothing is cached: badges and switches are read from the state at
 * the time of the call, so a caller must build again after the state changes.
 */
#include "app/profile/profile_sections.h"

#include "app/profile/profile_state.h"

namespace profile_sections {

namespace {

// The badge adds two filters of one channel: 1 pending payment and 2 active give 3. Without
// counts, or with a missing number, the missing part is 0.
EntryDef orderEntry(const std::string& title, const std::string& channel, const ProfileState& s) {
  int64_t todo = 0;  // pending payment plus active, to-review left out
  if (const auto& c = s.counts())
    todo = c->of(channel, OrderFilter::pendingPayment).value_or(0) + c->of(channel, OrderFilter::active).value_or(0);
  return {Entry::orders, "receipt_long", title, "待支付、配送进度、售后都在这儿", todo};
}

// The trailing true selects the amber badge, which sets usable coupons apart from open orders.
EntryDef couponEntry(const ProfileState& s) {
  const int64_t n = s.counts() ? s.counts()->couponsUsable.value_or(0) : 0;
  return {Entry::coupons, "local_activity", "优惠券", "结算时自动带出能用的券", n, true};
}

EntryDef voucherEntry(const ProfileState& s) {
  const int64_t n = s.counts() ? s.counts()->ticketsUsable.value_or(0) : 0;
  return {Entry::vouchers, "confirmation_number", "团购券", "未使用随时全额退", n, true};
}

const EntryDef kAddresses{Entry::addresses, "place", "收货地址", "下单时直接选这里存的地址"};
const EntryDef kFavorites{Entry::favorites, "favorite_border", "我的收藏", "收藏过的店都在这儿"};
const EntryDef kFoodSafety{Entry::foodSafety, "health_and_safety", "我的食安投诉", "看自己的投诉办到哪一步"};
const EntryDef kInvoice{Entry::invoice, "receipt", "开发票", "暂未开放,需要时联系客服"};

// Personal cards have one entry and browses set to false; the label is filled in all the same.
SectionDef personal(std::string title, std::string glyph, std::string key, EntryDef entry) {
  return {std::move(title), std::move(glyph), std::move(key), {std::move(entry)}, false, "去逛逛"};
}

}  // namespace

// The order matters, since a card has room for kCardEntries, which is 4. Food's six entries and
// retail's five go past that, so cardHasMore() holds for them; the other channels stay within it.
// An entry's position therefore decides whether it falls inside the first four.
std::vector<EntryDef> channelEntries(const KvChannel& channel, const ProfileState& s) {
  const std::string& k = channel.key;
  if (k == "food") return {orderEntry("我的订单", k, s), couponEntry(s), kAddresses, kFavorites, kFoodSafety, kInvoice};
  if (k == "retail") return {orderEntry("我的订单", k, s), kAddresses, kFavorites, couponEntry(s), kFoodSafety};
  if (k == "stay") return {orderEntry("住宿订单", k, s), kFavorites, kInvoice};
  if (k == "voucher") return {voucherEntry(s), kFavorites, kInvoice};
  if (k == "errand") return {orderEntry("跑腿订单", k, s), kAddresses};
  return {};
}

std::string browseLabel(const std::string& channelKey) {
  if (channelKey == "food") return "去点外卖";
  if (channelKey == "retail") return "去买菜买水果";
  if (channelKey == "stay") return "去找住宿";
  if (channelKey == "voucher") return "去逛团购";
  if (channelKey == "errand") return "去下跑腿单";
  return "";
}

std::vector<SectionDef> sections(const std::vector<KvChannel>& visible, const ProfileState& s) {
  std::vector<SectionDef> out;
  for (const KvChannel& c : visible) {
    std::vector<EntryDef> entries = channelEntries(c, s);
    // A channel key unknown to channelEntries() gets no card. A new channel needs a branch there
    // and one in browseLabel(), as an empty label turns the browse action off.
    if (entries.empty()) continue;
    const std::string label = browseLabel(c.key);
    out.push_back({c.title(), c.glyph, c.key, std::move(entries), !label.empty(), label});
  }
  // Signed-out users still get the channel cards; the personal ones need both a session and their
  // switch.
  if (!s.signedIn()) return out;
  if (s.video())
    out.push_back(personal("视频", "视", "video",
                           {Entry::myVideo, "smart_display", "我的视频", "观看历史、收藏、创作中心都在里面"}));
  if (s.music())
    out.push_back(personal("音乐", "乐", "music", {Entry::myMusic, "library_music", "我的音乐", "我的歌单、收藏和作品"}));
  if (s.forum())
    out.push_back(personal("论坛", "论", "forum", {Entry::myForum, "forum", "我的论坛", "我的帖子、回复、媒体和喜欢"}));
  return out;
}

}  // namespace profile_sections
