#include "platform/PropertyListWriter.h"

#include "WorkerThreads.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

class Writer;
Writer &TheWriter();

class Writer {
public:
    ~Writer() { Stop(); }

    void Hand(const QString &path, XPlistPtr root) {
        std::unique_lock<std::mutex> lock(m_Lock);
        List &list = m_Lists[path];
        list.root = std::move(root);
        list.version = ++m_Handed;
        list.waiting = true;
        // While the thread is being stopped, or when none can be had, the state is written here.
        if (!m_Thread.joinable() && (m_Stopping || !Start())) {
            while (WriteNext(lock)) {
            }
            return;
        }
        m_Changed.notify_all();
    }

    XPlistPtr Pending(const QString &path) {
        const std::lock_guard<std::mutex> lock(m_Lock);
        const auto found = m_Lists.find(path);
        return found == m_Lists.end() ? XPlistPtr() : XPlistPtr(plist_copy(found->second.root.get()));
    }

    void Flush() {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_Thread.joinable())
            while (WriteNext(lock)) {
            }
        m_Changed.wait(lock, [this] { return m_Lists.empty(); });
    }

    // Writes what is waiting and ends the thread.
    void Stop() {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_Thread.joinable())
            return;
        m_Stopping = true;
        m_Changed.notify_all();
        std::thread thread = std::move(m_Thread);
        lock.unlock();
        thread.join();
        lock.lock();
        m_Stopping = false;
    }

    void SetHook(std::function<void(const QString &)> hook) {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Hook = std::move(hook);
    }

private:
    struct List {
        XPlistPtr root;
        unsigned long long version = 0;
        // Handed over and not yet taken by a write.
        bool waiting = false;
        // A write of an earlier state is under way; the next one waits for it, so the latest lands last.
        bool writing = false;
    };

    // Under the lock.
    bool Start() {
        if (!StartWorkerThread(m_Thread, [this] { Run(); }))
            return false;
        // Before the application's libraries go, what is waiting is written and the thread ends.
        qAddPostRoutine([] { TheWriter().Stop(); });
        return true;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;) {
            if (WriteNext(lock))
                continue;
            if (m_Stopping)
                return;
            m_Changed.wait(lock);
        }
    }

    // Writes the latest state of one list that waits, outside the lock; false when none waits.
    bool WriteNext(std::unique_lock<std::mutex> &lock) {
        const auto next = std::find_if(m_Lists.begin(), m_Lists.end(), [](const auto &entry) {
            return entry.second.waiting && !entry.second.writing;
        });
        if (next == m_Lists.end())
            return false;
        const QString path = next->first;
        List &list = next->second;
        const XPlistPtr root(plist_copy(list.root.get()));
        const unsigned long long version = list.version;
        list.waiting = false;
        list.writing = true;
        const std::function<void(const QString &)> hook = m_Hook;
        lock.unlock();
        if (hook)
            hook(path);
        if (root)
            WritePropertyListNode(path, root.get());
        lock.lock();
        // Only the write under way removes its list, so it is still there.
        const auto written = m_Lists.find(path);
        written->second.writing = false;
        if (written->second.version == version)
            m_Lists.erase(written);
        m_Changed.notify_all();
        return true;
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::map<QString, List> m_Lists;
    unsigned long long m_Handed = 0;
    bool m_Stopping = false;
    std::thread m_Thread;
    std::function<void(const QString &)> m_Hook;
};

Writer &TheWriter() {
    static Writer writer;
    return writer;
}

} // namespace

void WritePropertyListLater(const QString &path, XPlistPtr root) {
    TheWriter().Hand(path, std::move(root));
}

XPlistPtr PendingPropertyList(const QString &path) {
    return TheWriter().Pending(path);
}

void FlushPropertyListWrites() {
    TheWriter().Flush();
}

void SetPropertyListWriteHook(std::function<void(const QString &)> hook) {
    TheWriter().SetHook(std::move(hook));
}
