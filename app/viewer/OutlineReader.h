// Reads a PDF's outline on a thread of its own, so that a large outline never holds the main thread: first
// every entry's title and place in the tree, then the place of each entry's destination (its page and
// point) in the order the entries are listed, an entry asked for going first.
#pragma once

#include "viewer/PagePlace.h"
#include "viewer/WorkerThread.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class OutlineReader {
public:
    struct Entry {
        QString title;
        int parent = -1; // the index of the entry it belongs to; -1 at the top
    };
    // Each entry's place; page -1 for an entry without a destination in the document.
    using Pages = std::vector<std::pair<int, PagePlace>>;
    // Called on the reader's thread: the entries once (none without an outline, or for a PDF that cannot
    // be read or is locked), parents before their children; then the places of entries as they are found.
    struct Sink {
        std::function<void(std::vector<Entry>)> entriesRead;
        std::function<void(Pages)> pagesFound;
    };

    // Entries deeper than this are left out.
    static constexpr int kMaximumDepth = 64;

    // Nothing is read, and the sink never called, when the system refuses the thread: see Started.
    OutlineReader(const QString &pdfPath, Sink sink);
    // Stops without waiting for the thread, which may still be opening the PDF or listing its outline: the
    // sink is called no more once this returns.
    ~OutlineReader();
    OutlineReader(const OutlineReader &) = delete;
    OutlineReader &operator=(const OutlineReader &) = delete;

    // The place of the entry is found next, and handed over at once.
    void Prefer(int entry);
    // False when the system refused the thread: the outline is not read.
    bool Started() const { return m_Started; }

private:
    // The entries asked for, the latest last; shared with the reading thread.
    struct Preferred {
        std::mutex lock;
        std::vector<int> entries;
        // The latest entry asked for whose page is not known yet; -1 when none is.
        int Take(const std::vector<bool> &known);
    };
    static void Read(const QString &pdfPath, const Sink &sink, Preferred &preferred,
                     WorkerThread::Link &link);

    std::shared_ptr<Preferred> m_Preferred = std::make_shared<Preferred>();
    WorkerThread m_Thread;
    bool m_Started = false;
};
