/*
 * One string for the whole process, guarded by a mutex, so each caller sets or gets a whole copy.
 */
#include "platform/FindPasteboard.h"

#include <mutex>

namespace {

std::mutex g_Lock;

QString &Kept() {
    static QString text;
    return text;
}

} // namespace

void SetFindPasteboardText(const QString &text) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Kept() = text;
}

QString FindPasteboardText() {
    std::lock_guard<std::mutex> guard(g_Lock);
    return Kept();
}
