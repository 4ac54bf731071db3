// Test helper: whether another thread finds a mutex locked.
#pragma once

#include <mutex>
#include <thread>

inline bool LockedElsewhere(std::mutex &mutex) {
    bool locked = false;
    std::thread([&] {
        locked = !mutex.try_lock();
        if (!locked)
            mutex.unlock();
    }).join();
    return locked;
}
