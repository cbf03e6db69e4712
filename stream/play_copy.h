// A playback copy: the library's own copy of bytes handed over for one port, one heap block
// with its length in a header, so that a pending copy's pointer and length travel together
// through one atomic exchange.
//
// Its life: made on the application's thread (in a pooled block of a fitting size when there
// is one, see copy_pool.h); played by the buffer switch; retired by the switch when played,
// with one atomic push onto a list for all it retires in a period. The library's reclaimer thread (copy_reclaimer.h) takes the
// retired copies into the pool or frees them, so no export waits on a free of copies it did
// not replace itself; a large hand-over that finds no pooled block pools them itself first. The
// driver's thread never frees.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg {

struct PlayCopy {
    union {
        PlayCopy* next;  // on the retired list
        uint64_t nextSlot;
    };
    int32_t length;    // bytes of the current content
    int32_t capacity;  // bytes the block has room for
    unsigned char bytes[1];
};
// The bytes start 16 bytes into the block in both builds: on the heap's own alignment.
static_assert(offsetof(PlayCopy, bytes) == 16);

// Null when the heap has no room (a negative length counts as a size that cannot be had).
PlayCopy* makeCopy(const void* data, int32_t length);
void freeCopy(PlayCopy* copy);  // the application side; null is nothing
// A copy the application side took back unplayed: into the pool when it has room and is free
// at this moment (never waits), freed otherwise. Null is nothing.
void recycleCopy(PlayCopy* copy);

// The driver side (and a hand-over giving back what the pool did not take): lock-free.
void retireCopy(PlayCopy* copy);
// The copies one switch retires, linked as it goes and pushed in one step at its end: the
// switch then waits on no locked instruction per copy (each would wait for the store that
// linked the copy, to a line the application's core wrote when it made the copy).
struct RetiredChain {
    PlayCopy* first = nullptr;
    PlayCopy* last = nullptr;
    void add(PlayCopy* copy) {
        if (!copy) return;
        copy->next = first;
        if (!first) last = copy;
        first = copy;
    }
};
void retireCopies(const RetiredChain& chain);
// Takes every copy retired so far (null when none), for the reclaimer.
PlayCopy* takeRetiredCopies();
bool copiesRetired();
// Frees every copy retired or pooled so far, now, on the caller's thread: for Prepare, Finish,
// releasing the driver and unloading, when nothing plays. Safe beside the reclaimer.
void freeRetiredCopies();

}  // namespace tg
