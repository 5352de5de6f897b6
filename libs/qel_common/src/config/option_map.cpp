/*
 * Keeps texts as a sorted index over one shared buffer: each slot holds the offset and sizes of a
 * key and of the value right behind it. Lookups, sets and erases start from the same binary
 * search, so slots_ must stay ascending with each key once. Replaced or erased texts stay in the
 * buffer, counted in unused_, until a rewrite gathers the live ones. The builder appends without
 * searching and restores the order and uniqueness in finish.
 */
#include "libs/qel_common/src/config/option_map.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qel_common::config {

OptionMap::OptionMap(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) set(entry.key, entry.value);
}

OptionMap::OptionMap(const std::map<std::string, std::string>& map) {
  slots_.reserve(map.size());
  size_t total = 0;
  for (const auto& [key, value] : map) total += key.size() + value.size();
  texts_.reserve(total);
  // A std::map iterates in ascending std::string order, so the slots come out sorted without a
  // search.
  for (const auto& [key, value] : map) slots_.push_back(append(key, value));
}

size_t OptionMap::lower_bound(std::string_view key) const {
  auto found =
      std::lower_bound(slots_.begin(), slots_.end(), key,
                       [&](const Slot& slot, std::string_view k) { return key_of(slot) < k; });
  return static_cast<size_t>(found - slots_.begin());
}

std::optional<std::string_view> OptionMap::find(std::string_view key) const {
  size_t index = lower_bound(key);
  if (index == slots_.size() || key_of(slots_[index]) != key) return std::nullopt;
  return entry(slots_[index]).value;
}

bool OptionMap::set(std::string_view key, std::string_view value) {
  size_t index = lower_bound(key);
  if (index < slots_.size() && key_of(slots_[index]) == key) {
    Slot& slot = slots_[index];
    // Leaves before any write, so a caller that saves on true does nothing for an equal value.
    if (entry(slot).value == value) return false;
    if (value.size() <= slot.value_size) {
      // The old value's place is enough; memmove, as `value` may lie within texts_.
      std::memmove(texts_.data() + slot.at + slot.key_size, value.data(), value.size());
      unused_ += slot.value_size - value.size();
      slot.value_size = value.size();
    } else {
      // Counted first, as the next line overwrites the sizes. append changes only texts_, so the
      // reference into slots_ stays valid.
      unused_ += slot.key_size + slot.value_size;
      slot = append(key, value);
    }
  } else {
    Slot added = append(key, value);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), added);
  }
  drop_unused_texts();
  return true;
}

bool OptionMap::erase(std::string_view key) {
  size_t index = lower_bound(key);
  if (index == slots_.size() || key_of(slots_[index]) != key) return false;
  unused_ += slots_[index].key_size + slots_[index].value_size;
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
  drop_unused_texts();
  return true;
}

bool operator==(const OptionMap& a, const OptionMap& b) {
  // The sizes go first because std::equal reads b for as many entries as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](OptionMap::Entry x, OptionMap::Entry y) {
           return x.key == y.key && x.value == y.value;
         });
}

OptionMap::Slot OptionMap::append(std::string_view key, std::string_view value) {
  // std::less also orders pointers into unrelated buffers, where a plain < gives no specified
  // result.
  std::less<const char*> before;
  auto within_texts = [&](std::string_view text) {
    return !text.empty() && !before(text.data(), texts_.data()) &&
           before(text.data(), texts_.data() + texts_.size());
  };
  if (within_texts(key) || within_texts(value)) {
    // Growing texts_ would move the bytes the views point at: take them out first.
    const std::string copy = std::string(key) + std::string(value);
    const std::string_view both(copy);
    return append(both.substr(0, key.size()), both.substr(key.size()));
  }
  Slot slot{texts_.size(), key.size(), value.size()};
  texts_.append(key).append(value);
  return slot;
}

void OptionMap::drop_unused_texts() {
  // More than half must be unused, so a rewrite copies fewer bytes than it drops. With "a" cut
  // from "long value" to "s" beside "b" holding "x", 9 of 13 bytes are unused; 18 > 13, and the
  // texts become the 4 bytes "asbx".
  if (unused_ * 2 <= texts_.size()) return;
  std::string live;
  live.reserve(texts_.size() - unused_);
  for (Slot& slot : slots_) {
    size_t at = live.size();
    live.append(texts_, slot.at, slot.key_size + slot.value_size);
    slot.at = at;
  }
  texts_ = std::move(live);
  unused_ = 0;
}

void OptionMap::Builder::add(std::string_view key, std::string_view value) {
  std::vector<Slot>& slots = map_.slots_;
  // The test is strict, so a repeated key also clears the flag and finish gets to merge it.
  if (!slots.empty() && !(map_.key_of(slots.back()) < key)) in_order_ = false;
  slots.push_back(Slot{map_.texts_.size(), key.size(), value.size()});
  map_.texts_.append(key).append(value);
}

OptionMap OptionMap::Builder::finish() && {
  if (in_order_) return std::move(map_);
  std::vector<Slot>& slots = map_.slots_;
  // Texts were appended in arrival order, so among equal keys the later entry has the higher
  // offset: it sorts last and is the one kept.
  std::sort(slots.begin(), slots.end(), [&](const Slot& a, const Slot& b) {
    std::string_view x = map_.key_of(a);
    std::string_view y = map_.key_of(b);
    if (x != y) return x < y;
    return a.at < b.at;
  });
  // kept never passes i, so slot i + 1 is still unmoved when compared. Arrivals b1 a2 c3 b4 a5
  // sort to a2 a5 b1 b4 c3; a5 b4 c3 are kept and 4 bytes count as unused.
  size_t kept = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    bool superseded = i + 1 < slots.size() && map_.key_of(slots[i]) == map_.key_of(slots[i + 1]);
    if (superseded) {
      map_.unused_ += slots[i].key_size + slots[i].value_size;
    } else {
      slots[kept++] = slots[i];
    }
  }
  slots.resize(kept);
  return std::move(map_);
}

}  // namespace qel_common::config
