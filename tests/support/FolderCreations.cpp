#include "FolderCreations.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

FolderCreations::FolderCreations(const std::filesystem::path &folder)
    : m_FD(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_FD < 0 || inotify_add_watch(m_FD, folder.c_str(), IN_CREATE) < 0)
        throw std::runtime_error("cannot watch " + folder.string());
}

FolderCreations::~FolderCreations() {
    ::close(m_FD);
}

std::vector<std::string> FolderCreations::Visible() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(m_FD, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (!name.empty() && name.front() != '.')
                m_Names.push_back(name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    std::sort(m_Names.begin(), m_Names.end());
    return m_Names;
}
