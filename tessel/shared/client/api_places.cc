// The address book and the geographic services.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/place_models.h"

using namespace models;

using api_shape::path;
using api_shape::send;
using Json = ApiClient::Json;

Task<std::vector<Address>> ApiClient::addresses() { return api_shape::listCall<Address>(*this, path({"addresses"})); }

Task<Address> ApiClient::addAddress(Address a) {
  // address and detail are stored as two fields, whereas createOrder sends the joined text of
  // fullAddress(). Keeping them apart is what lets a protected order publish the address alone.
  Json body{{"contact_name", a.contactName}, {"contact_phone", a.contactPhone}, {"address", a.address},
            {"detail", a.detail},            {"lat", a.lat},                    {"lng", a.lng},
            {"is_default", a.isDefault},     {"protect", a.protect},            {"salutation", a.salutation},
            {"tag", a.tag}};
  // An unknown floor or elevator is left out, so it is not stored as 0 or false.
  if (a.floor) body["floor"] = *a.floor;
  if (a.hasElevator) body["has_elevator"] = *a.hasElevator;
  return api_shape::recordCall<Address>(*this, "POST", path({"addresses"}), std::move(body));
}

Task<Address> ApiClient::updateAddress(int64_t id, Json fields) {
  // The fields go out as given, with no key added or checked, so the caller should put in only
  // what is to change.
  return api_shape::recordCall<Address>(*this, "PATCH", path({"addresses", id}), std::move(fields));
}

// The reply is returned unexamined, whatever its shape.
Task<Json> ApiClient::deleteAddress(int64_t id) { return send(*this, "DELETE", path({"addresses", id})); }

Task<std::vector<PoiTip>> ApiClient::geoTips(std::string keywords, std::optional<std::string> city) {
  // No city: the key goes bare.
  url_build::Query q{{"keywords", keywords}, {"city", city ? url_build::QueryValue(*city) : std::monostate{}}};
  // The reply has to be the list itself, not an object with items as in geoAround.
  return api_shape::listCall<PoiTip>(*this, path({"geo", "tips"}), std::move(q));
}

Task<PoiTip> ApiClient::geoReverse(double lat, double lng) {
  url_build::Query q{{"lat", url_build::number(lat)}, {"lng", url_build::number(lng)}};
  return api_shape::recordOf<PoiTip>(send(*this, "GET", path({"geo", "reverse"}), api_shape::withQuery(std::move(q))));
}

Task<std::vector<NearbyPlace>> ApiClient::geoAround(double lat, double lng) {
  api_shape::Path p = path({"geo", "around"});
  p.text += '?';  // appended apart: a literal before a temporary trips a GCC 12 false warning
  // The query becomes part of the path text, so send below is given no query option. A further
  // parameter belongs in this list, or the address would be put together in two places.
  p.text += url_build::query({{"lat", url_build::number(lat)}, {"lng", url_build::number(lng)}});
  const Json reply = co_await send(*this, "GET", std::move(p));
  std::vector<NearbyPlace> out;
  // The true makes items mandatory: a reply without it fails instead of reading as "nothing
  // nearby". One unreadable place also fails the whole call.
  for (const auto& e : api_shape::listAt(reply, "items", true, "places")) out.push_back(api_shape::record<NearbyPlace>(e));
  co_return out;
}

Task<WalkRoute> ApiClient::geoRoute(double fromLat, double fromLng, double toLat, double toLng) {
  url_build::Query q{{"from_lat", url_build::number(fromLat)},
                     {"from_lng", url_build::number(fromLng)},
                     {"to_lat", url_build::number(toLat)},
                     {"to_lng", url_build::number(toLng)},
                     {"mode", "walk"}};
  return api_shape::recordOf<WalkRoute>(send(*this, "GET", path({"geo", "route"}), api_shape::withQuery(std::move(q))));
}

Task<KvCityCatalog> ApiClient::cityCatalog() {
  // Reads the whole reply as one record, while openCities below asks the same address and keeps
  // only the entries under items. A change to that reply affects both.
  return api_shape::recordCall<KvCityCatalog>(*this, "GET", path({"geo", "cities"}));
}

Task<std::vector<OpenCity>> ApiClient::openCities() {
  auto target = path({"geo", "cities"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  std::vector<OpenCity> out;
  for (const auto& e : api_shape::listAt(reply, "items", true, "cities")) out.push_back(api_shape::record<OpenCity>(e));
  co_return out;
}
