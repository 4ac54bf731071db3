// Worker threads started as far as the system allows: a thread it cannot start (a limit on the user's
// processes, no memory for its stack) is done without, so that the work runs on the threads there are.
#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Starts `thread` running `work`; false, with `thread` left as it was, when the system refuses it.
template <typename Work> bool StartWorkerThread(std::thread &thread, Work &&work) {
    try {
        thread = std::thread(std::forward<Work>(work));
    } catch (const std::system_error &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Starts up to `count` more threads running `work`, added to `threads`, stopping at the first the system
// refuses; returns how many started.
template <typename Work>
size_t StartWorkerThreads(std::vector<std::thread> &threads, size_t count, const Work &work) {
    size_t started = 0;
    for (std::thread thread; started < count && StartWorkerThread(thread, work); ++started)
        threads.push_back(std::move(thread));
    return started;
}
