// `OptionMap`, the stored option layer of `Config2` and `LocalConfig`: texts by text key, kept
// in ascending key order (byte order, as std::string compares). Every key and value lives in
// one character buffer, so a table of any size is two allocations, and a table read from a
// message is filled by appending, with one sort at the end when the keys did not come sorted.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::config {

class OptionMap {
  struct Slot {
    size_t at;  // of the key in texts_; the value follows it
    size_t key_size;
    size_t value_size;
  };

 public:
  // A view of one entry; valid until the table next changes.
  struct Entry {
    std::string_view key;
    std::string_view value;
  };

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    Iterator() = default;
    Entry operator*() const { return map_->entry(*slot_); }
    Iterator& operator++() {
      ++slot_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++slot_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }

   private:
    friend class OptionMap;
    Iterator(const OptionMap* map, const Slot* slot) : map_(map), slot_(slot) {}
    const OptionMap* map_ = nullptr;
    const Slot* slot_ = nullptr;
  };
  using const_iterator = Iterator;
  using iterator = Iterator;

  class Builder;

  OptionMap() = default;
  // A key given twice keeps its last value.
  OptionMap(std::initializer_list<Entry> entries);
  explicit OptionMap(const std::map<std::string, std::string>& map);

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  Iterator begin() const { return {this, slots_.data()}; }
  Iterator end() const { return {this, slots_.data() + slots_.size()}; }

  // The value of `key`, valid until the table next changes; nothing when absent.
  std::optional<std::string_view> find(std::string_view key) const;
  // Puts `value` in for `key`; true when the table changed. Either text may be a view of this
  // table's own entries.
  bool set(std::string_view key, std::string_view value);
  // Removes `key`; true when it was there.
  bool erase(std::string_view key);

  // Same keys with the same values.
  friend bool operator==(const OptionMap& a, const OptionMap& b);

 private:
  Entry entry(const Slot& slot) const {
    const char* key = texts_.data() + slot.at;
    return {{key, slot.key_size}, {key + slot.key_size, slot.value_size}};
  }
  std::string_view key_of(const Slot& slot) const {
    return {texts_.data() + slot.at, slot.key_size};
  }
  // The index of the first slot whose key is not below `key`.
  size_t lower_bound(std::string_view key) const;
  // Appends `key` and `value` to texts_ and gives the slot that refers to them.
  Slot append(std::string_view key, std::string_view value);
  // Rewrites texts_ with the live texts only, once most of it is unused.
  void drop_unused_texts();

  std::vector<Slot> slots_;  // ascending by key, each key once
  std::string texts_;
  size_t unused_ = 0;  // bytes of texts_ that no slot refers to any longer
};

// Fills a table from entries in the order a reader meets them: each key and value is copied
// once to the end of the table's texts, and the entries are sorted once at the end only when
// their keys did not come in ascending order. A key given again keeps its last value.
class OptionMap::Builder {
 public:
  // Neither text may be a view of the table being built.
  void add(std::string_view key, std::string_view value);
  OptionMap finish() &&;

 private:
  OptionMap map_;
  bool in_order_ = true;  // every key so far above the one before
};

}  // namespace qel_common::config
