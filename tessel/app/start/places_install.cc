// The place picker behind the destinations: the map picker on the caller's navigator,
// asking the server through the run's client, its search city kept with the user's prefs.
#include "app/destinations.h"
#include "shared/start/locate.h"
#include "shared/client/api_client.h"
#include "shared/kit/page_context.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/map_picker.h"

namespace places_install {

namespace {

using Picked = Destinations::Places::Picked;

MapPickerParams paramsFor(ApiClient& api, prefs::Store& store) {
  prefs::Store* prefs = &store;
  auto city = std::make_shared<std::string>(CityPref(store).load());
  MapPickerParams p = clientMapParams(api, city);
  p.onCityChanged = [prefs, city](const std::string& c) {
    *city = c;
    CityPref(*prefs).save(c);
  };
  // Only a real fix moves the map; the fallback point is no position of the user's.
  p.locate = []() -> Task<std::optional<std::pair<double, double>>> {
    Task<locate::MyLocation> located = locate::resolveMyLocation();
    const locate::MyLocation here = co_await std::move(located);
    if (!here.real) co_return std::nullopt;
    co_return std::make_pair(here.lat, here.lng);
  };
  return p;
}

Task<std::optional<Picked>> pick(PageContext ctx) {
  Task<std::optional<PickedPlace>> picker = map_picker::open(ctx, paramsFor(ctx.api(), ctx.prefs()));
  const std::optional<PickedPlace> place = co_await std::move(picker);
  if (!place) co_return std::nullopt;
  co_return Picked{place->address, place->lat, place->lng, place->name};
}

void install(Destinations& d) {
  d.places.pickLocation = [](const PageContext& ctx) { return pick(ctx); };
}

}  // namespace

}  // namespace places_install

static destinations::Installer installer{&places_install::install};
