// A word on a cache line of its own. The switch writes a few words every period (its sequence,
// its count, the retired list); a word of the application's on the same line would pull that
// line over to the application's core with each of its writes, and the switch would wait for
// it back. Nothing else can be placed on an OwnLine's line: its size is the line's.
#pragma once

#include <atomic>

namespace tg {

constexpr int kCacheLine = 64;

template <class T>
struct alignas(kCacheLine) OwnLine : std::atomic<T> {
    using std::atomic<T>::atomic;
    using std::atomic<T>::operator=;
};
static_assert(sizeof(OwnLine<int>) == kCacheLine);

}  // namespace tg
