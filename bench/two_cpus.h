// Two CPUs apart for a benchmark's driver side and its application thread, so that a load
// "on another core" is on another core: left to itself, the scheduler sometimes runs both
// threads on one CPU, where the application is never at work while the switch runs and the
// switch reads bytes from its own caches. Linux only (the native benchmarks).
#pragma once

#include <pthread.h>
#include <sched.h>

namespace bench {

// The first two CPUs this process may run on; false when it may run on only one.
inline bool twoCpus(int& driver, int& application) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    int found = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        (found++ ? application : driver) = cpu;
    }
    return found == 2;
}

// Keeps the calling thread on `cpu`; a negative cpu leaves it where it may run. Gives back
// what it may run on now, to restore.
inline cpu_set_t keepOn(int cpu) {
    cpu_set_t before;
    pthread_getaffinity_np(pthread_self(), sizeof before, &before);
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    return before;
}

inline void restore(const cpu_set_t& set) {
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace bench
