#include "pdf/XCairoCommandQueue.h"

#include <cstdio>
#include <system_error>
#include <utility>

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
    if (cairo_get_user_data(cairo, &reported))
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

XCairoCommandQueue::XCairoCommandQueue() = default;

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
    Add(command, {}, std::move(call));
    // A call is a large piece of work (a page written): the helper thread starts on it at once.
    if (m_Queueing)
        Post();
}

void XCairoCommandQueue::Add(Command command, std::span<const XPathItem> items, std::function<void()> call) {
    if (command.kind == Command::Kind::kCall) {
        command.first = m_Current.calls.size();
        m_Current.calls.push_back(std::move(call));
    } else {
        command.first = m_Current.items.size();
        command.count = items.size();
        m_Current.items.insert(m_Current.items.end(), items.begin(), items.end());
    }
    m_Current.commands.push_back(command);
    if (!m_Queueing) {
        // Nothing is handed on: the call is made at once, here.
        Run(m_Current);
        m_Current.Clear();
        m_Queueing = m_HelperEnabled && ++m_Run >= kRunToQueue;
        return;
    }
    if (m_Current.commands.size() >= kBatchCalls)
        Post();
}

void XCairoCommandQueue::Run(Batch &batch) {
    for (const Command &command : batch.commands)
        Run(batch, command);
}

void XCairoCommandQueue::Run(const Batch &batch, const Command &command) {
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
        batch.calls[command.first]();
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
    AppendCairoPath(cairo, std::span(batch.items).subspan(command.first, command.count));
    cairo_set_fill_rule(cairo, command.rule);
    if (command.use == PathUse::kClip) {
        cairo_clip_preserve(cairo);
        return;
    }
    const auto &[red, green, blue, alpha] = command.rgba;
    cairo_set_source_rgba(cairo, red, green, blue, alpha);
    cairo_fill(cairo);
}

void XCairoCommandQueue::Post() {
    if (m_Current.Empty())
        return;
    std::unique_lock lock(m_Mutex);
    if (!m_Helper.joinable()) {
        try {
            m_Helper = std::thread([this] { Work(); });
        } catch (const std::system_error &) {
            // Without a helper thread every call is made here.
            m_HelperEnabled = false;
            m_Queueing = false;
            lock.unlock();
            Run(m_Current);
            m_Current.Clear();
            return;
        }
    }
    // Memory stays bounded: the caller waits while the helper thread is far behind.
    m_Done.wait(lock, [this] { return m_Posted - m_Made < kMaxWaitingBatches; });
    std::unique_ptr<Batch> batch;
    if (m_Spare.empty()) {
        batch = std::make_unique<Batch>();
    } else {
        batch = std::move(m_Spare.back());
        m_Spare.pop_back();
    }
    std::swap(*batch, m_Current);
    m_Waiting.push_back(std::move(batch));
    ++m_Posted;
    lock.unlock();
    m_Added.notify_one();
}

void XCairoCommandQueue::Work() {
    std::unique_lock lock(m_Mutex);
    while (true) {
        m_Added.wait(lock, [this] { return m_Stop || !m_Waiting.empty(); });
        if (m_Waiting.empty())
            return;
        std::unique_ptr<Batch> batch = std::move(m_Waiting.front());
        m_Waiting.pop_front();
        lock.unlock();
        Run(*batch);
        batch->Clear();
        lock.lock();
        m_Spare.push_back(std::move(batch));
        ++m_Made;
        m_Done.notify_all();
    }
}

void XCairoCommandQueue::WaitForHelper() {
    std::unique_lock lock(m_Mutex);
    m_Done.wait(lock, [this] { return m_Made == m_Posted; });
}

void XCairoCommandQueue::Sync() {
    m_Run = 0;
    if (!m_Queueing)
        return;
    m_Queueing = false;
    WaitForHelper();
    Run(m_Current);
    m_Current.Clear();
}
