// A playback copy: the library's own copy of bytes handed over for one port, one heap block
// with its length in a header, so that a pending copy's pointer and length travel together
// through one atomic exchange.
//
// Its life: made on the application's thread; played by the buffer switch; retired by the
// switch when played, with one atomic push onto a list; freed on the application side by the
// next export call that can afford it (freeRetiredCopies). The driver's thread never frees.
#pragma once

#include <cstdint>

namespace tg {

struct PlayCopy {
    PlayCopy* next;  // on the retired list
    int32_t length;
    unsigned char bytes[1];
};

// Null when the heap has no room (a negative length counts as a size that cannot be had).
PlayCopy* makeCopy(const void* data, int32_t length);
void freeCopy(PlayCopy* copy);  // the application side; null is nothing

// The driver side: lock-free, one producer at a time.
void retireCopy(PlayCopy* copy);
// The application side: frees every copy retired so far. Any thread; each call frees what it
// took, so two at once are safe.
void freeRetiredCopies();

}  // namespace tg
