// The changes between two sets of one overlay kind, as the native map takes them: what
// to add, what changed and which ids to remove. The map view sends only these.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "map_view/types/overlays.h"

namespace map_view {

// The keys of each kind's update form.
template <class O>
struct UpdateKeys;
template <>
struct UpdateKeys<Marker> {
  static constexpr const char *add = "markersToAdd", *change = "markersToChange", *remove = "markerIdsToRemove";
};
template <>
struct UpdateKeys<Polyline> {
  static constexpr const char *add = "polylinesToAdd", *change = "polylinesToChange",
                              *remove = "polylineIdsToRemove";
};
template <>
struct UpdateKeys<Arc> {
  static constexpr const char *add = "arcsToAdd", *change = "arcsToChange", *remove = "arcIdsToRemove";
};
template <>
struct UpdateKeys<Circle> {
  static constexpr const char *add = "circlesToAdd", *change = "circlesToChange", *remove = "circleIdsToRemove";
};
template <>
struct UpdateKeys<Polygon> {
  static constexpr const char *add = "polygonsToAdd", *change = "polygonsToChange", *remove = "polygonIdsToRemove";
};

template <class O>
class OverlayUpdates {
 public:
  // The diff from `previous` to `current`. Within one set a later overlay with an id
  // already seen replaces the earlier one but keeps its place.
  static OverlayUpdates from(const std::vector<O>& previous, const std::vector<O>& current) {
    const Index before(previous), after(current);
    OverlayUpdates u;
    for (const std::string& id : after.order) {
      const O& now = *after.byId.at(id);
      const auto was = before.byId.find(id);
      if (was == before.byId.end()) {
        u.add_.push_back(now);
      } else if (!(now == *was->second)) {
        u.change_.push_back(now);
      }
    }
    for (const std::string& id : before.order)
      if (!after.byId.count(id)) u.remove_.push_back(id);
    return u;
  }

  const std::vector<O>& toAdd() const { return add_; }
  const std::vector<O>& toChange() const { return change_; }
  const std::vector<std::string>& idsToRemove() const { return remove_; }
  bool empty() const { return add_.empty() && change_.empty() && remove_.empty(); }

  // {add: [item maps], change: [item maps], remove: [ids]} in the order they were found.
  json toMap() const {
    json adds = json::array(), changes = json::array();
    for (const O& o : add_) adds.push_back(o.toMap());
    for (const O& o : change_) changes.push_back(o.toMap());
    return {{UpdateKeys<O>::add, std::move(adds)},
            {UpdateKeys<O>::change, std::move(changes)},
            {UpdateKeys<O>::remove, remove_}};
  }

  // The three parts compare as sets.
  bool operator==(const OverlayUpdates& o) const {
    return sameSet(add_, o.add_) && sameSet(change_, o.change_) && sameSet(remove_, o.remove_);
  }
  size_t hash() const {
    size_t h = setHash(add_, [](const O& x) { return x.hash(); });
    hashCombine(h, setHash(change_, [](const O& x) { return x.hash(); }));
    hashCombine(h, setHash(remove_, [](const std::string& x) { return std::hash<std::string>{}(x); }));
    return h;
  }

 private:
  struct Index {
    explicit Index(const std::vector<O>& set) {
      for (const O& o : set) {
        auto [it, fresh] = byId.insert_or_assign(o.overlayId(), &o);
        if (fresh) order.push_back(o.overlayId());
      }
    }
    std::map<std::string, const O*> byId;
    std::vector<std::string> order;  // first appearance
  };
  template <class T>
  static bool sameSet(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const T& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
  }
  // Independent of order: a sum of the members' hashes.
  template <class T, class H>
  static size_t setHash(const std::vector<T>& set, H h) {
    size_t sum = 0;
    for (const T& x : set) sum += h(x);
    return sum;
  }

  std::vector<O> add_, change_;
  std::vector<std::string> remove_;
};

using MarkerUpdates = OverlayUpdates<Marker>;
using PolylineUpdates = OverlayUpdates<Polyline>;
using ArcUpdates = OverlayUpdates<Arc>;
using CircleUpdates = OverlayUpdates<Circle>;
using PolygonUpdates = OverlayUpdates<Polygon>;

}  // namespace map_view
