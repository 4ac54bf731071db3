// Conversions of small packages written to a scratch folder: the settings record, the files a run left
// behind, a run under a file-size limit that stands in for a full disk, a reader of a pipe the run writes,
// and a fixture that keeps what a run printed.
#pragma once

#include "FileBytes.h"
#include "ScratchFolder.h"
#include "convert/XPSConvert.h"
#include "stream/ZipWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ConversionFixtures {

using ::FileNames;

namespace fs = std::filesystem;

// Settings converting `source` into `destination` with the given type, all pages.
inline XPStoPDFConversionSettings Settings(const fs::path &source, const fs::path &destination,
                                           int32_t conversionType) {
    XPStoPDFConversionSettings settings{};
    settings.conversionType = conversionType;
    settings.quality = 0.9;
    settings.resolution = 96;
    settings.sourceURL = source;
    settings.destinationURL = destination;
    return settings;
}

// Runs ConvertXPSFile in a child process whose files may not grow beyond `limit` bytes; true when the
// child's conversion reported success.
inline bool ConvertWithFileSizeLimit(XPStoPDFConversionSettings settings, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const bool converted = ConvertXPSFile(&settings, nullptr);
        ::_exit(converted ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        throw std::runtime_error("conversion child failed");
    return WEXITSTATUS(status) == 0;
}

// What a reader that had the FIFO `pipe` open before `run` started read from it: as a shell's "cat pipe >
// file", it reads until the end that comes when the writer that came has gone, and then closes the pipe
// (or, when no writer came, once `run` has returned). "no reader" when it could not open it.
inline std::string ReadPipeWhile(const std::string &pipe, const std::function<void()> &run) {
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0)
        return "no reader";
    std::string read;
    std::atomic<bool> ended{false};
    std::thread reading([&] {
        char buffer[4096];
        for (;;) {
            const bool last = ended;
            pollfd ready{reader, POLLIN, 0};
            const int polled = ::poll(&ready, 1, 10);
            if (polled > 0 && (ready.revents & POLLIN) != 0) {
                const ssize_t got = ::read(reader, buffer, sizeof buffer);
                if (got > 0) {
                    read.append(buffer, size_t(got));
                    continue;
                }
            }
            if ((polled > 0 && (ready.revents & POLLHUP) != 0) || (last && polled == 0))
                break;
        }
        ::close(reader);
    });
    run();
    ended = true;
    reading.join();
    return read;
}

// A scratch folder for the packages and their output, and conversions whose printed text is kept.
class DriverTest : public ::testing::Test {
protected:
    bool Convert(XPStoPDFConversionSettings &settings) {
        testing::internal::CaptureStdout();
        const bool converted = ConvertXPSFile(&settings, nullptr);
        m_Printed = testing::internal::GetCapturedStdout();
        return converted;
    }

    ScratchFolder m_Folder;
    std::string m_Printed;
};

} // namespace ConversionFixtures
