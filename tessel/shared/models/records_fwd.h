// The shared records by name only, for headers that pass them around without reading
// them (the client's call declarations). A caller includes the records it reads.
#pragma once

namespace models {
enum class OrderStatus : int;
struct Address;
struct AfterSale;
struct CreditBrief;
struct Dish;
struct DishOrderReviews;
struct HotelCard;
struct HotelDetail;
struct KvCityCatalog;
struct Merchant;
struct MiniAppCatalog;
struct MiniAppDataItem;
struct MiniAppDetail;
struct MiniAppMine;
struct NearbyPlace;
struct OpenCity;
struct Order;
struct OrderEvent;
struct PlatformAnnouncement;
struct PoiTip;
struct RefundRecord;
struct Review;
struct ReviewOverview;
struct RiderLocation;
struct StayAfterSale;
struct StayCancelPreview;
struct StayOrder;
struct StayReview;
struct Ticket;
struct UserProfile;
struct VoucherDeal;
struct VoucherTicket;
struct WalkRoute;
}  // namespace models
