// The cairo calls of one PDF surface, made in order on one helper thread once they come in long runs, so
// that cairo records and writes a page while its caller reads and prepares the next elements; a short run
// is made at once on the calling thread, and so is every call until EnableHelper. Whoever calls cairo on the
// surface or its contexts in any other way first calls Sync, after which no call of the queue is running
// until the next one is added.
//
// One thread adds and syncs; the calls run on the helper thread or on that one, never on both at once.
#pragma once

#include "geometry/XPath.h"

#include <cairo.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// Appends the commands and points of `items` (as XPath holds them, whole and checked) to the current path.
void AppendCairoPath(cairo_t *cairo, std::span<const XPathItem> items);

// After a cairo_restore that left `cairo` in an error state: "Failed to restore" printed `lines` times, the
// first time only. An error stays with its context, so each later restore would only repeat it (a full disk
// would print it for every restore of the document).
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
    // Calls handed to the helper thread at once.
    static constexpr size_t kBatchCalls = 512;
    // Batches handed on and not yet made before the caller waits.
    static constexpr size_t kMaxWaitingBatches = 64;

    XCairoCommandQueue();
    // Makes what is left and stops the helper thread.
    ~XCairoCommandQueue();
    XCairoCommandQueue(const XCairoCommandQueue &) = delete;
    XCairoCommandQueue &operator=(const XCairoCommandQueue &) = delete;

    // Lets long runs of calls go to the helper thread: for a caller that makes all its cairo calls through
    // the queue, or syncs first.
    void EnableHelper() { m_HelperEnabled = true; }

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
    struct Batch {
        std::vector<Command> commands;
        std::vector<XPathItem> items;
        std::vector<std::function<void()>> calls;
        bool Empty() const { return commands.empty(); }
        void Clear();
    };

    void Add(Command command, std::span<const XPathItem> items, std::function<void()> call);
    static void Run(Batch &batch);
    static void Run(const Batch &batch, const Command &command);
    // Hands the current batch to the helper thread, starting it on first use.
    void Post();
    void Work();
    // Waits until the helper thread made every batch handed on.
    void WaitForHelper();

    // The calls added and not yet made or handed on.
    Batch m_Current;
    // Calls added since the last sync; from kRunToQueue on they are handed on.
    size_t m_Run = 0;
    bool m_Queueing = false;
    bool m_HelperEnabled = false;
    size_t m_Posted = 0;

    std::mutex m_Mutex;
    std::condition_variable m_Added;
    std::condition_variable m_Done;
    std::deque<std::unique_ptr<Batch>> m_Waiting;
    std::vector<std::unique_ptr<Batch>> m_Spare;
    size_t m_Made = 0;
    bool m_Stop = false;
    std::thread m_Helper;
};
