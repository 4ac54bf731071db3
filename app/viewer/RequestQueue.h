// The requests waiting for a worker thread: each new set of requests replaces those not yet begun, and the
// thread takes them in order. Stopping drops the requests waiting and tells the thread to end, without
// waiting for it; its owner tells the request in hand to stop.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

template <typename Request> class RequestQueue {
public:
    RequestQueue() = default;
    RequestQueue(const RequestQueue &) = delete;
    RequestQueue &operator=(const RequestQueue &) = delete;

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
            m_Waiting.clear();
        }
        m_Wake.notify_all();
    }
    // `fill` puts the new set into the requests waiting, emptied, under the queue's lock.
    template <typename Fill> void Replace(Fill fill) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Waiting.clear();
            fill(m_Waiting);
        }
        m_Wake.notify_all();
    }
    // On the thread: waits for the next request and hands it to `begin` under the lock; false once stopping.
    template <typename Begin> bool Take(Request &request, Begin begin) {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Wake.wait(lock, [this] { return m_Stop || !m_Waiting.empty(); });
        if (m_Stop)
            return false;
        request = m_Waiting.front();
        m_Waiting.pop_front();
        begin(request);
        return true;
    }
    // Without a thread: takes the next request, when one waits, and hands it to `begin` under the lock.
    template <typename Begin> bool TryTake(Request &request, Begin begin) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Stop || m_Waiting.empty())
            return false;
        request = m_Waiting.front();
        m_Waiting.pop_front();
        begin(request);
        return true;
    }
    // Runs `step` under the queue's lock, which also guards what the owner keeps of the request in hand.
    template <typename Step> decltype(auto) Locked(Step step) {
        std::lock_guard<std::mutex> lock(m_Lock);
        return step();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Request> m_Waiting;
    bool m_Stop = false;
};
