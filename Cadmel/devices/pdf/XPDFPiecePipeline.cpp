#include "pdf/XPDFPiecePipeline.h"

#include "WorkerThreads.h"

#include <algorithm>

XPDFPiecePipeline::XPDFPiecePipeline(int workers, int level, Sink sink)
    : m_Sink(std::move(sink)), m_Level(level), m_Limit(2 * static_cast<size_t>(std::max(workers, 1))) {
    StartWorkerThreads(m_Workers, static_cast<size_t>(std::max(workers, 0)), [this] { Work(); });
}

XPDFPiecePipeline::~XPDFPiecePipeline() {
    {
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
    }
    m_JobAdded.notify_all();
    for (std::thread &worker : m_Workers)
        worker.join();
}

void XPDFPiecePipeline::Add(XPDFPiece piece) {
    auto slot = std::make_shared<Slot>();
    slot->piece = std::move(piece);
    slot->done = true;
    Enter(std::move(slot));
}

void XPDFPiecePipeline::Add(Job job, bool here) {
    auto slot = std::make_shared<Slot>();
    if (here || m_Workers.empty()) {
        if (!m_Deflater)
            m_Deflater = std::make_unique<XDeflater>(m_Level);
        slot->piece = job(*m_Deflater);
        slot->done = true;
    } else {
        slot->job = std::move(job);
        {
            std::lock_guard lock(m_Mutex);
            m_Jobs.push_back(slot);
        }
        m_JobAdded.notify_one();
    }
    Enter(std::move(slot));
}

void XPDFPiecePipeline::Enter(std::shared_ptr<Slot> slot) {
    m_Order.push_back(std::move(slot));
    while (!m_Order.empty() && HandFront(m_Order.size() > m_Limit)) {
    }
}

void XPDFPiecePipeline::Drain() {
    while (!m_Order.empty())
        HandFront(true);
}

bool XPDFPiecePipeline::HandFront(bool wait) {
    std::shared_ptr<Slot> front = m_Order.front();
    {
        std::unique_lock lock(m_Mutex);
        if (!front->done && !wait)
            return false;
        m_JobDone.wait(lock, [&] { return front->done; });
    }
    m_Order.pop_front();
    if (front->error)
        std::rethrow_exception(front->error);
    m_Sink(front->piece);
    return true;
}

void XPDFPiecePipeline::Work() {
    std::unique_ptr<XDeflater> deflater;
    while (true) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(m_Mutex);
            m_JobAdded.wait(lock, [&] { return m_Stop || !m_Jobs.empty(); });
            if (m_Stop)
                return;
            slot = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        XPDFPiece piece;
        std::exception_ptr error;
        try {
            if (!deflater)
                deflater = std::make_unique<XDeflater>(m_Level);
            piece = slot->job(*deflater);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(m_Mutex);
            slot->piece = std::move(piece);
            slot->error = error;
            slot->done = true;
            slot->job = nullptr;
        }
        m_JobDone.notify_all();
    }
}
