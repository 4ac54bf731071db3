#include "FakeProgram.h"

#include "FileBytes.h"

#include <charconv>
#include <chrono>
#include <string>
#include <thread>

namespace fs = std::filesystem;

void WriteFakeProgram(const fs::path &path, std::string_view body) {
    WriteFileBytes(path, "#!/bin/sh\n" + std::string(body) + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

namespace {

// The state letter of /proc/PID/stat; 0 when the process is not there.
char ProcessState(int pid) {
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

} // namespace

bool ProcessEnds(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const char state = ProcessState(pid);
        if (state == 0 || state == 'Z' || state == 'X')
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ReadPidFile(const fs::path &path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const std::string text = ReadFileBytes(path);
        int pid = -1;
        if (!text.empty() && text.back() == '\n' &&
            std::from_chars(text.data(), text.data() + text.size() - 1, pid).ec == std::errc())
            return pid;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
