#include "pdf/XCairoCommandQueue.h"

#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

namespace {

std::atomic<bool> g_HelperThreads{true};

// The path items a batch first makes room for.
constexpr size_t kFirstBatchItems = 4096;

} // namespace

void AppendCairoPath(cairo_t *cairo, std::span<const XPathItem> items) {
    for (size_t i = 0; i < items.size();) {
        const int32_t command = items[i].command;
        const XPathItem *c = items.data() + i + 1;
        switch (command) {
        case XPath::kMoveTo:
            cairo_move_to(cairo, c[0].coord, c[1].coord);
            break;
        case XPath::kLineTo:
            cairo_line_to(cairo, c[0].coord, c[1].coord);
            break;
        case XPath::kCurveTo:
            cairo_curve_to(cairo, c[0].coord, c[1].coord, c[2].coord, c[3].coord, c[4].coord, c[5].coord);
            break;
        default:
            cairo_close_path(cairo);
            break;
        }
        i += 1 + static_cast<size_t>(XPath::CoordinateCount(command));
    }
}

void ReportCairoRestoreFailure(cairo_t *cairo, int lines) {
    static const cairo_user_data_key_t reported{};
    // An output that could not be written is the cause, which the conversion names.
    if (cairo_status(cairo) == CAIRO_STATUS_WRITE_ERROR || cairo_get_user_data(cairo, &reported))
        return;
    cairo_set_user_data(cairo, &reported, cairo, nullptr);
    for (int i = 0; i < lines; ++i)
        std::puts("Failed to restore");
}

void XCairoCommandQueue::Batch::Clear() {
    commands.clear();
    items.clear();
    calls.clear();
}

size_t XCairoCommandQueue::Batch::Bytes() const {
    return commands.capacity() * sizeof(Command) + items.capacity() * sizeof(XPathItem) +
           calls.capacity() * sizeof(std::function<void()>);
}

XCairoCommandQueue::BatchList::~BatchList() {
    while (Pop()) {
    }
}

void XCairoCommandQueue::BatchList::Push(std::unique_ptr<Batch> batch) {
    Batch *added = batch.get();
    if (m_Last)
        m_Last->next = std::move(batch);
    else
        m_First = std::move(batch);
    m_Last = added;
}

std::unique_ptr<XCairoCommandQueue::Batch> XCairoCommandQueue::BatchList::Pop() {
    if (!m_First)
        return nullptr;
    std::unique_ptr<Batch> batch = std::move(m_First);
    m_First = std::move(batch->next);
    if (!m_First)
        m_Last = nullptr;
    return batch;
}

void XCairoCommandQueue::UseHelperThreads(bool use) {
    g_HelperThreads.store(use);
}

XCairoCommandQueue::XCairoCommandQueue() : m_HelperAllowed(g_HelperThreads.load()) {}

XCairoCommandQueue::~XCairoCommandQueue() {
    Sync();
    {
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
    }
    m_Added.notify_all();
    if (m_Helper.joinable())
        m_Helper.join();
}

void XCairoCommandQueue::Save(cairo_t *cairo) {
    Command command;
    command.kind = Command::Kind::kSave;
    command.cairo = cairo;
    Add(command, {}, nullptr);
}

void XCairoCommandQueue::Restore(cairo_t *cairo, int failureLines) {
    Command command;
    command.kind = Command::Kind::kRestore;
    command.cairo = cairo;
    command.failureLines = static_cast<int8_t>(failureLines);
    Add(command, {}, nullptr);
}

void XCairoCommandQueue::Path(cairo_t *cairo, const cairo_matrix_t *matrix, PathUse use,
                              std::span<const XPathItem> items, cairo_fill_rule_t rule,
                              const std::array<double, 4> &rgba) {
    Command command;
    command.kind = Command::Kind::kPath;
    command.cairo = cairo;
    command.hasMatrix = matrix != nullptr;
    if (matrix)
        command.matrix = *matrix;
    command.use = use;
    command.rule = rule;
    command.rgba = rgba;
    Add(command, items, nullptr);
}

void XCairoCommandQueue::Call(std::function<void()> call) {
    Command command;
    command.kind = Command::Kind::kCall;
    Add(command, {}, &call);
    // A call is a large piece of work (a page written): the helper thread starts on it at once.
    if (m_Queueing)
        Post();
}

size_t XCairoCommandQueue::HeldBytes() const {
    std::lock_guard lock(m_Mutex);
    return m_CurrentBytes + m_OtherBytes;
}

void XCairoCommandQueue::Add(const Command &command, std::span<const XPathItem> items,
                             std::function<void()> *call) {
    if (m_Queueing) {
        if (Enqueue(command, items, call))
            return;
        // Made here, after the calls before it, with nothing copied.
        MakeQueued();
        Run(command, items, call);
        return;
    }
    Run(command, items, call);
    if (m_HelperEnabled && ++m_Run >= kRunToQueue)
        m_Queueing = StartHelper();
}

bool XCairoCommandQueue::Enqueue(Command command, std::span<const XPathItem> items,
                                 std::function<void()> *call) {
    if (items.size() > kBatchItems)
        return false;
    if (m_Current->commands.size() >= kBatchCalls || m_Current->items.size() + items.size() > kBatchItems)
        Post();
    Reserve(items.size(), call != nullptr);
    Batch &batch = *m_Current;
    if (call) {
        command.first = batch.calls.size();
        batch.calls.push_back(std::move(*call));
    } else {
        command.first = batch.items.size();
        command.count = items.size();
        batch.items.insert(batch.items.end(), items.begin(), items.end());
    }
    batch.commands.push_back(command);
    if (batch.commands.size() >= kBatchCalls || batch.items.size() >= kBatchItems)
        Post();
    return true;
}

void XCairoCommandQueue::Reserve(size_t items, bool call) {
    Batch &batch = *m_Current;
    const size_t commandCapacity = std::max(batch.commands.capacity(), kBatchCalls);
    size_t itemCapacity = batch.items.capacity();
    if (batch.items.size() + items > itemCapacity)
        itemCapacity =
            std::min(kBatchItems, std::max({2 * itemCapacity, batch.items.size() + items, kFirstBatchItems}));
    size_t callCapacity = batch.calls.capacity();
    if (call && batch.calls.size() == callCapacity)
        callCapacity = std::min(kBatchCalls, std::max<size_t>(2 * callCapacity, 8));
    const size_t bytes = commandCapacity * sizeof(Command) + itemCapacity * sizeof(XPathItem) +
                         callCapacity * sizeof(std::function<void()>);
    // Only this thread changes m_CurrentBytes.
    if (bytes == m_CurrentBytes)
        return;
    {
        std::unique_lock lock(m_Mutex);
        // Spare batches give their storage up first; then the caller waits for the helper thread.
        while (m_OtherBytes + bytes > kMaxHeldBytes) {
            if (const std::unique_ptr<Batch> spare = m_Spare.Pop()) {
                m_OtherBytes -= spare->Bytes();
                continue;
            }
            m_Done.wait(lock);
        }
        m_CurrentBytes = bytes;
    }
    batch.commands.reserve(commandCapacity);
    batch.items.reserve(itemCapacity);
    batch.calls.reserve(callCapacity);
}

void XCairoCommandQueue::Run(const Command &command, std::span<const XPathItem> items,
                             std::function<void()> *call) {
    cairo_t *cairo = command.cairo;
    switch (command.kind) {
    case Command::Kind::kSave:
        cairo_save(cairo);
        return;
    case Command::Kind::kRestore:
        cairo_restore(cairo);
        if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS)
            ReportCairoRestoreFailure(cairo, command.failureLines);
        return;
    case Command::Kind::kCall:
        (*call)();
        return;
    case Command::Kind::kPath:
        break;
    }
    if (command.hasMatrix)
        cairo_set_matrix(cairo, &command.matrix);
    cairo_new_path(cairo);
    switch (command.use) {
    case PathUse::kNoPath:
        return;
    case PathUse::kClipNothing:
        cairo_rectangle(cairo, 0, 0, 0, 0);
        cairo_clip(cairo);
        return;
    case PathUse::kFill:
    case PathUse::kClip:
        break;
    }
    AppendCairoPath(cairo, items);
    cairo_set_fill_rule(cairo, command.rule);
    if (command.use == PathUse::kClip) {
        cairo_clip_preserve(cairo);
        return;
    }
    const auto &[red, green, blue, alpha] = command.rgba;
    cairo_set_source_rgba(cairo, red, green, blue, alpha);
    cairo_fill(cairo);
}

void XCairoCommandQueue::Run(Batch &batch) {
    const std::span<const XPathItem> items(batch.items);
    for (const Command &command : batch.commands) {
        if (command.kind == Command::Kind::kCall)
            Run(command, {}, &batch.calls[command.first]);
        else
            Run(command, items.subspan(command.first, command.count), nullptr);
    }
}

bool XCairoCommandQueue::StartHelper() {
    // Without a helper thread every call is made here.
    m_HelperEnabled = m_Helper.joinable() || StartWorkerThread(m_Helper, [this] { Work(); });
    return m_HelperEnabled;
}

void XCairoCommandQueue::Post() {
    if (m_Current->Empty())
        return;
    std::unique_lock lock(m_Mutex);
    // A new batch only while a full one more fits within the bound; else the next the helper thread frees.
    m_Done.wait(lock, [this] {
        return !m_Spare.Empty() || m_OtherBytes + m_CurrentBytes + kMaxBatchBytes <= kMaxHeldBytes;
    });
    std::unique_ptr<Batch> next = m_Spare.Pop();
    if (!next)
        next = std::make_unique<Batch>();
    const size_t nextBytes = next->Bytes();
    m_OtherBytes = m_OtherBytes + m_CurrentBytes - nextBytes;
    m_CurrentBytes = nextBytes;
    m_Waiting.Push(std::exchange(m_Current, std::move(next)));
    ++m_Posted;
    lock.unlock();
    m_Added.notify_one();
}

void XCairoCommandQueue::Work() {
    std::unique_lock lock(m_Mutex);
    while (true) {
        m_Added.wait(lock, [this] { return m_Stop || !m_Waiting.Empty(); });
        std::unique_ptr<Batch> batch = m_Waiting.Pop();
        if (!batch)
            return;
        lock.unlock();
        Run(*batch);
        batch->Clear();
        lock.lock();
        m_Spare.Push(std::move(batch));
        ++m_Made;
        m_Done.notify_all();
    }
}

void XCairoCommandQueue::MakeQueued() {
    {
        std::unique_lock lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Made == m_Posted; });
    }
    Run(*m_Current);
    m_Current->Clear();
}

void XCairoCommandQueue::Sync() {
    m_Run = 0;
    if (!m_Queueing)
        return;
    m_Queueing = false;
    MakeQueued();
}
