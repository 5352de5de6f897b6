// What a rendezvous message keeps of the fields it read but does not know: per field number,
// the raw values of each wire type in arrival order, so that writing the message again gives
// them back to the peer. Groups are never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel_common::protos::rendezvous {

struct UnknownValues {
  std::vector<uint32_t> fixed32;
  std::vector<uint64_t> fixed64;
  std::vector<uint64_t> varint;
  std::vector<std::string> length_delimited;

  bool operator==(const UnknownValues&) const = default;
};

// Keyed by field number. A map keeps a frame of many distinct numbers from costing a search
// per field, and holds nothing (allocates nothing) in the usual message that has none.
using UnknownFields = std::map<uint32_t, UnknownValues>;

// The encoded size a writer worked out for a message on its sizing pass, kept in the message for
// its writing pass. Not part of the message's value: a copy starts at 0 and any two compare
// equal. Because of it a message must not be serialised by two threads at once.
class CachedSize {
 public:
  CachedSize() = default;
  CachedSize(const CachedSize&) noexcept {}
  CachedSize& operator=(const CachedSize&) noexcept { return *this; }

  size_t get() const { return size_; }
  void set(size_t size) const { size_ = size; }

  friend bool operator==(const CachedSize&, const CachedSize&) { return true; }

 private:
  mutable size_t size_ = 0;
};

}  // namespace qel_common::protos::rendezvous
