/*
 * Hands every caller the same recursive mutex, created on first call.
 */
#include "core/EngineLock.h"

std::recursive_mutex &EngineLock() {
    static std::recursive_mutex lock;
    return lock;
}
