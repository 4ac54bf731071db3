// Worker threads started as far as the system allows: a thread it cannot start (a limit on the user's
// processes, no memory for its stack) is done without, so that the work runs on the threads there are.
#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Starts up to `count` more threads running `work`, added to `threads`, stopping at the first the system
// refuses; returns how many started.
template <typename Work>
size_t StartWorkerThreads(std::vector<std::thread> &threads, size_t count, const Work &work) {
    size_t started = 0;
    for (; started < count; ++started) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    return started;
}
