// The cairo calls of a surface made in order, on the caller's thread for short runs and on a helper thread
// for long ones, with the same result as calls made directly; the queue holds no more than its bound.
#include "pdf/XCairoCommandQueue.h"

#include "StarPolygon.h"
#include "ThreadStartFailures.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 64;

// A square of one unit at cell `i` of the side x side grid, in a colour of its own.
std::vector<XPathItem> Square(int i) {
    auto path = std::make_unique<XPath>();
    const double x = i % kSide, y = (i / kSide) % kSide;
    path->AddRect({x, y, x + 1, y + 1});
    return {path->GetItems(), path->GetItems() + path->GetLength()};
}

std::array<double, 4> Colour(int i) {
    return {(i % 7) / 6.0, (i % 11) / 10.0, (i % 13) / 12.0, 0.5 + (i % 2) / 2.0};
}

struct Image {
    Image()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide)), cr(cairo_create(surface)) {}
    ~Image() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    std::vector<unsigned char> Pixels() {
        cairo_surface_flush(surface);
        const unsigned char *data = cairo_image_surface_get_data(surface);
        return {data, data + cairo_image_surface_get_stride(surface) * kSide};
    }

    cairo_surface_t *surface;
    cairo_t *cr;
};

// Squares drawn over one another, each inside a saved state with a matrix of its own.
constexpr int kSquares = 3 * kSide * kSide;

cairo_matrix_t Shift(int i) {
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, (i / (kSide * kSide)) * 0.5, 0);
    return m;
}

// A closed polygon of `corners` corners around a point of the image that depends on `seed`.
std::vector<XPathItem> Polygon(int corners, int seed) {
    const std::unique_ptr<XPath> path =
        StarPolygon(16 + (seed * 11) % 32, 16 + (seed * 5) % 32, 4, 13, corners, seed);
    return {path->GetItems(), path->GetItems() + path->GetLength()};
}

// A colour through which the fills before show, so that their order shows.
std::array<double, 4> Translucent(int i) {
    std::array<double, 4> c = Colour(i);
    c[3] = 0.5;
    return c;
}

} // namespace

TEST(XCairoCommandQueue, LongRunsGoToTheHelperThreadInOrderAndDrawAsDirectCalls) {
    Image direct;
    for (int i = 0; i < kSquares; ++i) {
        const std::vector<XPathItem> items = Square(i);
        const cairo_matrix_t m = Shift(i);
        const std::array<double, 4> c = Colour(i);
        cairo_save(direct.cr);
        cairo_set_matrix(direct.cr, &m);
        cairo_new_path(direct.cr);
        AppendCairoPath(direct.cr, items);
        cairo_set_fill_rule(direct.cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgba(direct.cr, c[0], c[1], c[2], c[3]);
        cairo_fill(direct.cr);
        cairo_restore(direct.cr);
    }

    Image queued;
    // Each call notes its place among the calls and the thread it ran on.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        XCairoCommandQueue queue;
        queue.EnableHelper();
        for (int i = 0; i < kSquares; ++i) {
            const cairo_matrix_t m = Shift(i);
            queue.Save(queued.cr);
            queue.Path(queued.cr, &m, XCairoCommandQueue::PathUse::kFill, Square(i), CAIRO_FILL_RULE_EVEN_ODD,
                       Colour(i));
            queue.Restore(queued.cr, 1);
            if (i % 97 == 0)
                queue.Call([&order, &threads, i] {
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                });
        }
        queue.Sync();
        ASSERT_EQ(order.size(), size_t(kSquares / 97 + 1));
        for (size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(order[k], int(97 * k));
        // The first calls were made here, before the run was long; later ones on the helper thread.
        EXPECT_EQ(threads.front(), std::this_thread::get_id());
        EXPECT_NE(threads.back(), std::this_thread::get_id());
        EXPECT_EQ(cairo_status(queued.cr), CAIRO_STATUS_SUCCESS);
    }
    EXPECT_TRUE(queued.Pixels() == direct.Pixels());
}

TEST(XCairoCommandQueue, ShortRunsAndQueuesWithoutTheHelperAreMadeAtOnce) {
    enum class Helper { kNotEnabled, kEnabled, kCannotStart };
    for (const Helper helper : {Helper::kNotEnabled, Helper::kEnabled, Helper::kCannotStart}) {
        SCOPED_TRACE(helper == Helper::kNotEnabled ? "no helper"
                     : helper == Helper::kEnabled  ? "helper enabled"
                                                   : "helper thread cannot start");
        // Every thread start fails, as under a limit on the user's processes.
        std::optional<ThreadStartFailures> refusals;
        if (helper == Helper::kCannotStart)
            refusals.emplace(0);
        Image image;
        XCairoCommandQueue queue;
        if (helper != Helper::kNotEnabled)
            queue.EnableHelper();
        // Without the helper every call is made at once, however long the run; with it, runs are cut short
        // by a sync before they grow long.
        for (size_t run = 0; run < 4 * XCairoCommandQueue::kRunToQueue; ++run) {
            if (helper == Helper::kEnabled && run % (XCairoCommandQueue::kRunToQueue - 1) == 0)
                queue.Sync();
            std::thread::id ranOn;
            queue.Call([&ranOn] { ranOn = std::this_thread::get_id(); });
            ASSERT_EQ(ranOn, std::this_thread::get_id()) << "call " << run;
        }
        // A thread that could not start is not tried again for every run.
        if (refusals) {
            EXPECT_EQ(refusals->Refused(), 1);
        }
    }
}

TEST(XCairoCommandQueue, HoldsNoMoreThanItsBoundWhileCallsComeFasterThanTheyAreMade) {
    constexpr size_t kBatchItems = XCairoCommandQueue::kBatchPathBytes / sizeof(XPathItem);
    // Paths of a few corners, of as many as a chart's polygon has, of half a batch's points, and of more
    // points than a batch holds (3 items a corner).
    constexpr int kHalfBatch = int(kBatchItems / 6);
    constexpr int kOverBatch = int(kBatchItems / 3) + 1;
    std::vector<int> corners;
    for (int i = 0; i < 36; ++i)
        corners.push_back(std::array{4, 2500, kHalfBatch}[size_t(i % 3)]);
    for (int i = 0; i < 6; ++i)
        corners.push_back(std::array{kOverBatch, 2500, 4}[size_t(i % 3)]);

    Image direct;
    for (size_t i = 0; i < corners.size(); ++i) {
        const std::array<double, 4> c = Translucent(int(i));
        cairo_save(direct.cr);
        cairo_new_path(direct.cr);
        AppendCairoPath(direct.cr, Polygon(corners[i], int(i)));
        cairo_set_fill_rule(direct.cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(direct.cr, c[0], c[1], c[2], c[3]);
        cairo_fill(direct.cr);
        cairo_restore(direct.cr);
    }

    Image queued;
    XCairoCommandQueue queue;
    queue.EnableHelper();
    // The helper thread makes nothing until the queue has filled to half its bound, so the paths come far
    // faster than they are made; a watcher notes the most the queue held meanwhile.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    const auto note = [&](size_t held) {
        size_t seen = most.load();
        while (held > seen && !most.compare_exchange_weak(seen, held)) {
        }
    };
    std::thread watcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done) {
            const size_t held = queue.HeldBytes();
            note(held);
            if (held >= XCairoCommandQueue::kMaxHeldBytes / 2 ||
                std::chrono::steady_clock::now() > deadline) {
                const std::lock_guard lock(mutex);
                open = true;
                opened.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (size_t i = 0; i < XCairoCommandQueue::kRunToQueue; ++i)
        queue.Call([] {});
    queue.Call([&] {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    });
    for (size_t i = 0; i < corners.size(); ++i) {
        queue.Save(queued.cr);
        queue.Path(queued.cr, nullptr, XCairoCommandQueue::PathUse::kFill, Polygon(corners[i], int(i)),
                   CAIRO_FILL_RULE_WINDING, Translucent(int(i)));
        queue.Restore(queued.cr, 1);
        note(queue.HeldBytes());
    }
    queue.Sync();
    done = true;
    watcher.join();
    EXPECT_LE(most.load(), XCairoCommandQueue::kMaxHeldBytes);
    EXPECT_GE(most.load(), XCairoCommandQueue::kMaxHeldBytes / 2);
    EXPECT_EQ(cairo_status(queued.cr), CAIRO_STATUS_SUCCESS);
    // Every path, those made on this thread too, in the order given.
    EXPECT_TRUE(queued.Pixels() == direct.Pixels());
}

TEST(XCairoCommandQueue, RestoreReportsACairoFailureWhereverItRuns) {
    for (const size_t before : {size_t(0), 2 * XCairoCommandQueue::kRunToQueue}) {
        SCOPED_TRACE(before ? "on the helper thread" : "here");
        Image healthy;
        Image broken;
        XCairoCommandQueue queue;
        queue.EnableHelper();
        for (size_t i = 0; i < before; ++i) {
            queue.Save(healthy.cr);
            queue.Restore(healthy.cr, 1);
        }
        testing::internal::CaptureStdout();
        queue.Save(broken.cr);
        queue.Restore(broken.cr, 1);
        // A restore without its save puts the context into an error state, which stays: reported by the
        // first restore that finds it, with the lines it asks for, and by no restore after.
        queue.Restore(broken.cr, 2);
        queue.Restore(broken.cr, 1);
        queue.Restore(broken.cr, 2);
        queue.Sync();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to restore\nFailed to restore\n");
        // Each context reports its own failure.
        Image other;
        testing::internal::CaptureStdout();
        queue.Restore(other.cr, 1);
        queue.Restore(other.cr, 1);
        queue.Sync();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to restore\n");
        EXPECT_EQ(cairo_status(healthy.cr), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_status(broken.cr), CAIRO_STATUS_INVALID_RESTORE);
    }
}
