#include "ThreadStartFailures.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> refusing{false};
std::atomic<int> startsLeft{0};
std::atomic<int> started{0};
std::atomic<int> refused{0};

} // namespace

ThreadStartFailures::ThreadStartFailures(int allowed) {
    startsLeft = allowed;
    started = 0;
    refused = 0;
    refusing = true;
}

ThreadStartFailures::~ThreadStartFailures() {
    refusing = false;
}

int ThreadStartFailures::Started() const {
    return started;
}

int ThreadStartFailures::Refused() const {
    return refused;
}

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument) {
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (refusing && startsLeft.fetch_sub(1) <= 0) {
        ++refused;
        return EAGAIN;
    }
    const int result = next(thread, attributes, start, argument);
    if (refusing && result == 0)
        ++started;
    return result;
}
