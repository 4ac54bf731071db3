// Pieces of a PDF file made in order: some ready at once, some (compressed streams) made on worker
// threads; every piece reaches the sink on the adding thread, in the order added, with only a few
// in flight so that memory stays bounded.
#pragma once

#include "pdf/XDeflater.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct XPDFPiece {
    std::string bytes;
    // The objects that start in the piece: number and offset within `bytes`.
    std::vector<std::pair<int32_t, size_t>> objects;
};

class XPDFPiecePipeline {
public:
    // Makes a piece with the deflater of the thread that runs it.
    using Job = std::function<XPDFPiece(XDeflater &)>;
    using Sink = std::function<void(const XPDFPiece &)>;

    // Up to `workers` threads make the pieces of jobs, each with a deflater of the given level, as many
    // as the system starts; with none, Add runs every job itself.
    XPDFPiecePipeline(int workers, int level, Sink sink);
    // Stops the workers; pieces not yet handed to the sink are dropped.
    ~XPDFPiecePipeline();
    XPDFPiecePipeline(const XPDFPiecePipeline &) = delete;
    XPDFPiecePipeline &operator=(const XPDFPiecePipeline &) = delete;

    // Adds a ready piece, or a job that makes one. Both hand on the pieces ready at the front, and
    // wait for the front one while too many are in flight. What the sink or a job throws comes out
    // of the Add or Drain that reaches its piece.
    void Add(XPDFPiece piece);
    // A small job (`here`) runs on the adding thread.
    void Add(Job job, bool here);
    // Hands every piece to the sink.
    void Drain();

private:
    struct Slot {
        Job job;
        XPDFPiece piece;
        bool done = false;
        std::exception_ptr error;
    };

    void Enter(std::shared_ptr<Slot> slot);
    // Hands on the front slot once it is done; false when it is not, and `wait` is false.
    bool HandFront(bool wait);
    void Work();

    Sink m_Sink;
    int m_Level;
    size_t m_Limit;
    // Made on first use, for the jobs run on the adding thread.
    std::unique_ptr<XDeflater> m_Deflater;
    // Every slot not yet handed on, in order; only the adding thread changes it.
    std::deque<std::shared_ptr<Slot>> m_Order;
    std::mutex m_Mutex;
    std::condition_variable m_JobAdded;
    std::condition_variable m_JobDone;
    std::deque<std::shared_ptr<Slot>> m_Jobs;
    bool m_Stop = false;
    std::vector<std::thread> m_Workers;
};
