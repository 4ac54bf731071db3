// Conversions of small packages written to a scratch folder: the settings record, the files a run left
// behind, a run under a file-size limit that stands in for a full disk, a reader of a pipe the run writes,
// and a fixture that keeps what a run printed.
#pragma once

#include "FileBytes.h"
#include "ScratchFolder.h"
#include "convert/XPSConvert.h"
#include "document/XProgressInfo.h"
#include "stream/ZipWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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

// What a conversion in a child process gave: its result, the cause of its output's failure, the last page
// it reported and what it printed on standard output.
struct ChildConversion {
    bool converted = false;
    int outputError = 0;
    int64_t lastPage = 0;
    std::string printed;
};

// Runs ConvertXPSFile in a child process whose files may not grow beyond `limit` bytes.
inline ChildConversion RunWithFileSizeLimit(XPStoPDFConversionSettings settings, rlim_t limit) {
    struct Outcome {
        bool converted;
        int outputError;
        int64_t lastPage;
    };
    int printed[2];
    int outcome[2];
    if (::pipe2(printed, O_CLOEXEC) != 0 || ::pipe2(outcome, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        // Not a file: standard output is not bound by the limit.
        ::dup2(printed[1], STDOUT_FILENO);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        static std::atomic<int64_t> lastPage{0};
        XProgressInfo progress;
        progress.progressCallback = [](void *, int64_t page) { lastPage = page; };
        settings.progressInfo = &progress;
        const bool converted = ConvertXPSFile(&settings, nullptr);
        std::fflush(stdout);
        const Outcome result{converted, settings.outputError, lastPage.load()};
        const bool sent = ::write(outcome[1], &result, sizeof result) == ssize_t(sizeof result);
        ::_exit(sent ? 0 : 1);
    }
    ::close(printed[1]);
    ::close(outcome[1]);
    ChildConversion conversion;
    char buffer[4096];
    for (ssize_t got; (got = ::read(printed[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            conversion.printed.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;
    Outcome result{};
    const bool received = ::read(outcome[0], &result, sizeof result) == ssize_t(sizeof result);
    ::close(printed[0]);
    ::close(outcome[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !received)
        throw std::runtime_error("conversion child failed");
    conversion.converted = result.converted;
    conversion.outputError = result.outputError;
    conversion.lastPage = result.lastPage;
    return conversion;
}

// Runs ConvertXPSFile in a child process whose files may not grow beyond `limit` bytes; true when the
// child's conversion reported success.
inline bool ConvertWithFileSizeLimit(XPStoPDFConversionSettings settings, rlim_t limit) {
    return RunWithFileSizeLimit(std::move(settings), limit).converted;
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
