// A thread that works for an object of the main thread and may be busy inside a call that cannot be broken
// off, such as the PDF reader opening a large document. Its owner never waits for it: stopping it closes the
// link the thread reaches its owner through and hands the thread to a reaper thread, which joins it once it
// ends on its own. The program's end waits for the threads still running.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerThread {
public:
    // What the thread shares with its owner.
    class Link {
    public:
        // True once the owner has stopped the thread.
        bool Stopped() const { return m_Stopped.load(); }
        // Runs `step`, which may reach the owner, unless the owner has stopped the thread; the owner cannot
        // stop it meanwhile. False when nothing ran. The step should be short: posting an event.
        template <typename Step> bool ToOwner(Step &&step) {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Stopped.load())
                return false;
            step();
            return true;
        }

    private:
        friend class WorkerThread;
        std::mutex m_Lock;
        std::atomic<bool> m_Stopped{false};
    };

    WorkerThread() = default;
    // Stops the thread.
    ~WorkerThread() { Stop(); }
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Runs `work` on a new thread. It keeps what it needs itself, and reaches the owner only through the
    // link's ToOwner. False, with nothing started, when the system refuses a thread (a limit on the user's
    // processes): the owner then does without.
    bool Start(std::function<void(Link &)> work);
    // Closes the link, once a step to the owner under way is done, and leaves the thread to end on its own.
    void Stop();

private:
    std::shared_ptr<Link> m_Link;
    std::thread m_Thread;
};
