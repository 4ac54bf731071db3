// Thread starts of the test program refused as under a limit on the user's processes (EAGAIN), for tests
// of work that must do without the threads it asked for. Every pthread_create of a program that uses this
// passes through it.
#pragma once

class ThreadStartFailures {
public:
    // Lets `allowed` more threads start, then refuses every start until the object goes.
    explicit ThreadStartFailures(int allowed);
    ~ThreadStartFailures();
    ThreadStartFailures(const ThreadStartFailures &) = delete;
    ThreadStartFailures &operator=(const ThreadStartFailures &) = delete;

    // The starts let through and refused so far.
    int Started() const;
    int Refused() const;
};
