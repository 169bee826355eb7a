// A map that iterates in insertion order, with constant-time lookup and removal: the
// store's chats, typing entries and the sets of ids it remembers in order.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace chat {

template <class K, class V>
class InsertionMap {
 public:
  using Items = std::list<std::pair<K, V>>;

  V* find(const K& k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  const V* find(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  bool contains(const K& k) const { return index_.contains(k); }
  // Sets the value; a key already held keeps its place.
  V& put(const K& k, V v) {
    if (V* held = find(k)) return *held = std::move(v);
    items_.emplace_back(k, std::move(v));
    index_.emplace(k, std::prev(items_.end()));
    return items_.back().second;
  }
  bool erase(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return false;
    items_.erase(it->second);
    index_.erase(it);
    return true;
  }
  void eraseFirst() {
    if (!items_.empty()) erase(items_.front().first);
  }
  void clear() {
    items_.clear();
    index_.clear();
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  typename Items::iterator begin() { return items_.begin(); }
  typename Items::iterator end() { return items_.end(); }
  typename Items::const_iterator begin() const { return items_.begin(); }
  typename Items::const_iterator end() const { return items_.end(); }

 private:
  Items items_;
  std::unordered_map<K, typename Items::iterator> index_;
};

}  // namespace chat
