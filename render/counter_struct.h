#pragma once
// Report counters kept as plain structs of u64 fields, each written by one
// thread (or with atomic adds) and read by the reporter: a snapshot reads every
// field atomically, a window is the field-by-field difference of two snapshots.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamrisk {

template <typename Counters>
constexpr size_t CounterFields() {
  static_assert(sizeof(Counters) % sizeof(uint64_t) == 0, "counters are u64 only");
  return sizeof(Counters) / sizeof(uint64_t);
}

template <typename Counters>
Counters CounterSnapshot(const Counters& counters) {
  uint64_t fields[CounterFields<Counters>()];
  const auto* from = reinterpret_cast<const uint64_t*>(&counters);
  for (size_t i = 0; i < CounterFields<Counters>(); ++i) fields[i] = __atomic_load_n(&from[i], __ATOMIC_RELAXED);
  Counters copy;
  std::memcpy(&copy, fields, sizeof copy);
  return copy;
}

template <typename Counters>
Counters CounterDifference(const Counters& later, const Counters& earlier) {
  uint64_t a[CounterFields<Counters>()], b[CounterFields<Counters>()];
  std::memcpy(a, &later, sizeof later);
  std::memcpy(b, &earlier, sizeof earlier);
  for (size_t i = 0; i < CounterFields<Counters>(); ++i) a[i] -= b[i];
  Counters difference;
  std::memcpy(&difference, a, sizeof difference);
  return difference;
}

}  // namespace tamrisk
