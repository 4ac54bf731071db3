// The cairo calls of one PDF surface, made in order on one helper thread once they come in long runs, so
// that cairo records and writes a page while its caller reads and prepares the next elements; a short run
// is made at once on the calling thread, and so is every call until EnableHelper. Whoever calls cairo on the
// surface or its contexts in any other way first calls Sync, after which no call of the queue is running
// until the next one is added.
//
// What the queue holds is bounded in bytes (kMaxHeldBytes): the caller waits for the helper thread rather
// than run further ahead of cairo. A path too long for a batch is made on the calling thread once the calls
// before it are made. When the helper thread cannot be started, every call is made on the calling thread.
//
// One thread adds and syncs; the calls run on the helper thread or on that one, never on both at once.
#pragma once

#include "geometry/XPath.h"

#include <cairo.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// Appends the commands and points of `items` (as XPath holds them, whole and checked) to the current path.
void AppendCairoPath(cairo_t *cairo, std::span<const XPathItem> items);

// After a cairo_restore that left `cairo` in an error state: "Failed to restore" printed `lines` times, the
// first time only. An error stays with its context, so each later restore would only repeat it. Nothing is
// printed for an output that could not be written (a full disk, a file-size limit): the conversion names
// that cause itself.
void ReportCairoRestoreFailure(cairo_t *cairo, int lines);

class XCairoCommandQueue {
public:
    // What a path command does after it set the matrix.
    enum class PathUse : uint8_t {
        // cairo_new_path only: the path could not be made.
        kNoPath,
        // The path, the fill rule, the colour and cairo_fill.
        kFill,
        // The path, the fill rule and cairo_clip_preserve.
        kClip,
        // A clip to nothing: an empty rectangle, cairo_clip.
        kClipNothing,
    };

    // Calls made in a run of this many before a sync go to the helper thread.
    static constexpr size_t kRunToQueue = 64;
    // A batch is handed to the helper thread once it holds this many calls, or this many bytes of path
    // points; a path of more is made on the calling thread.
    static constexpr size_t kBatchCalls = 512;
    static constexpr size_t kBatchPathBytes = size_t(1) << 20;
    // The most the queue's batches hold, their storage counted whole: those filled, waiting, being made and
    // kept for reuse.
    static constexpr size_t kMaxHeldBytes = size_t(8) << 20;

    // With false, the queues made after this call make every call on the calling thread, as when no thread
    // can be started: to time the calls without the helper thread.
    static void UseHelperThreads(bool use);

    XCairoCommandQueue();
    // Makes what is left and stops the helper thread.
    ~XCairoCommandQueue();
    XCairoCommandQueue(const XCairoCommandQueue &) = delete;
    XCairoCommandQueue &operator=(const XCairoCommandQueue &) = delete;

    // Lets long runs of calls go to the helper thread: for a caller that makes all its cairo calls through
    // the queue, or syncs first.
    void EnableHelper() { m_HelperEnabled = m_HelperAllowed; }

    void Save(cairo_t *cairo);
    // cairo_restore; then, when cairo reports an error, ReportCairoRestoreFailure with `failureLines`.
    void Restore(cairo_t *cairo, int failureLines);
    // cairo_set_matrix (when `matrix` is given), cairo_new_path, then what `use` says, with the path of
    // `items`, the fill rule and, for a fill, the colour (red, green, blue, alpha).
    void Path(cairo_t *cairo, const cairo_matrix_t *matrix, PathUse use, std::span<const XPathItem> items,
              cairo_fill_rule_t rule, const std::array<double, 4> &rgba = {});
    // Any other cairo work; it must not throw (cairo's calls do not).
    void Call(std::function<void()> call);

    // Makes every call added so far; then no call of the queue runs until the next one is added.
    void Sync();

    // The bytes the queue's batches hold now, never more than kMaxHeldBytes; any thread may ask.
    size_t HeldBytes() const;

private:
    struct Command {
        enum class Kind : uint8_t { kSave, kRestore, kPath, kCall };
        Kind kind = Kind::kSave;
        PathUse use = PathUse::kNoPath;
        bool hasMatrix = false;
        int8_t failureLines = 0;
        cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
        cairo_t *cairo = nullptr;
        cairo_matrix_t matrix{};
        std::array<double, 4> rgba{};
        // The command's path items in the batch, or its call.
        size_t first = 0;
        size_t count = 0;
    };
    // Calls handed on together; a batch's storage is kept for the next batch it serves.
    struct Batch {
        std::vector<Command> commands;
        std::vector<XPathItem> items;
        std::vector<std::function<void()>> calls;
        // The next batch of its list.
        std::unique_ptr<Batch> next;
        bool Empty() const { return commands.empty(); }
        void Clear();
        // The bytes of its storage.
        size_t Bytes() const;
    };
    // Batches first in, first out; adding one allocates nothing.
    class BatchList {
    public:
        BatchList() = default;
        // Frees the batches one after another.
        ~BatchList();
        BatchList(const BatchList &) = delete;
        BatchList &operator=(const BatchList &) = delete;
        bool Empty() const { return !m_First; }
        void Push(std::unique_ptr<Batch> batch);
        std::unique_ptr<Batch> Pop();

    private:
        std::unique_ptr<Batch> m_First;
        Batch *m_Last = nullptr;
    };

    static constexpr size_t kBatchItems = kBatchPathBytes / sizeof(XPathItem);
    // The storage of a full batch.
    static constexpr size_t kMaxBatchBytes =
        kBatchCalls * (sizeof(Command) + sizeof(std::function<void()>)) + kBatchItems * sizeof(XPathItem);
    static_assert(kMaxHeldBytes >= 2 * kMaxBatchBytes);

    void Add(const Command &command, std::span<const XPathItem> items, std::function<void()> *call);
    // Puts the command into the current batch; false when its path is too long for one.
    bool Enqueue(Command command, std::span<const XPathItem> items, std::function<void()> *call);
    // Gives the current batch room for one more command with `items` path items and maybe a call, within
    // the bound.
    void Reserve(size_t items, bool call);
    static void Run(const Command &command, std::span<const XPathItem> items, std::function<void()> *call);
    static void Run(Batch &batch);
    // Starts the helper thread unless it runs; false when the system refuses it.
    bool StartHelper();
    // Hands the current batch to the helper thread.
    void Post();
    void Work();
    // Makes every call queued, the helper thread's first.
    void MakeQueued();

    // The calls added and not yet made or handed on; m_CurrentBytes is its storage, changed under m_Mutex.
    std::unique_ptr<Batch> m_Current = std::make_unique<Batch>();
    size_t m_CurrentBytes = 0;
    // Calls added since the last sync; from kRunToQueue on they are handed on.
    size_t m_Run = 0;
    bool m_Queueing = false;
    bool m_HelperEnabled = false;
    // Set by UseHelperThreads when the queue was made.
    bool m_HelperAllowed;
    size_t m_Posted = 0;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Added;
    std::condition_variable m_Done;
    BatchList m_Waiting;
    BatchList m_Spare;
    // The storage of the batches waiting, being made and spare.
    size_t m_OtherBytes = 0;
    size_t m_Made = 0;
    bool m_Stop = false;
    // The helper thread, once started.
    std::thread m_Helper;
};
