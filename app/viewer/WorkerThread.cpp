#include "viewer/WorkerThread.h"

#include "WorkerThreads.h"

#include <condition_variable>
#include <deque>
#include <utility>

namespace {

// Joins the threads handed to it, one after another, on a thread of its own; at the program's end it waits
// for them all, before the libraries they use go.
class Reaper {
public:
    ~Reaper() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Ending = true;
        }
        m_Wake.notify_all();
        if (m_Joiner.joinable())
            m_Joiner.join();
    }

    void Adopt(std::thread thread) {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_Joiner.joinable() && !StartWorkerThread(m_Joiner, [this] { Join(); })) {
            // Without a thread of its own the reaper cannot take it: it is waited for here.
            lock.unlock();
            thread.join();
            return;
        }
        m_Threads.push_back(std::move(thread));
        lock.unlock();
        m_Wake.notify_all();
    }

private:
    void Join() {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;) {
            m_Wake.wait(lock, [this] { return m_Ending || !m_Threads.empty(); });
            if (m_Threads.empty())
                return;
            std::thread thread = std::move(m_Threads.front());
            m_Threads.pop_front();
            lock.unlock();
            thread.join();
            lock.lock();
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<std::thread> m_Threads;
    bool m_Ending = false;
    std::thread m_Joiner;
};

Reaper &TheReaper() {
    static Reaper reaper;
    return reaper;
}

} // namespace

bool WorkerThread::Start(std::function<void(Link &)> work) {
    Stop();
    m_Link = std::make_shared<Link>();
    if (StartWorkerThread(m_Thread, [link = m_Link, work = std::move(work)] { work(*link); }))
        return true;
    m_Link.reset();
    return false;
}

void WorkerThread::Stop() {
    if (m_Link) {
        std::lock_guard<std::mutex> lock(m_Link->m_Lock);
        m_Link->m_Stopped.store(true);
    }
    m_Link.reset();
    if (m_Thread.joinable())
        TheReaper().Adopt(std::move(m_Thread));
}
