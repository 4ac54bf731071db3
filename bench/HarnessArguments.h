// The command line and the result line shared by the conversion harnesses: options with numeric values,
// then an input and an output file name; "[pages=N ]result=R wall_ms=T peak_rss_kb=M".
#pragma once

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

template <typename T> bool ParseNumber(const char *text, T &value) {
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

class HarnessArguments {
public:
    HarnessArguments(int argc, char **argv) : m_Argc(argc), m_Argv(argv) {}

    // The next argument as a number; false when there is none or it is not one.
    template <typename T> bool Value(T &value) {
        return m_Next < m_Argc && ParseNumber(m_Argv[m_Next++], value);
    }

    // The next argument as it is; false when there is none.
    bool Text(const char *&value) {
        if (m_Next >= m_Argc)
            return false;
        value = m_Argv[m_Next++];
        return true;
    }

    bool Text(std::string &value) {
        const char *text = nullptr;
        if (!Text(text))
            return false;
        value = text;
        return true;
    }

    // Hands every argument starting with "--" to `option`, which takes its values with Value() and is false
    // for an unknown option or a bad value; the other arguments are the file names, two (`input` and
    // `output`) or, with `fileCount` 1, one (`input`). False on any error or without exactly that many file
    // names.
    bool Read(const std::function<bool(std::string_view, HarnessArguments &)> &option, const char *&input,
              const char *&output, int fileCount = 2) {
        const char *files[2] = {nullptr, nullptr};
        int count = 0;
        while (m_Next < m_Argc) {
            const char *arg = m_Argv[m_Next++];
            if (std::string_view(arg).starts_with("--")) {
                if (!option(arg, *this))
                    return false;
            } else if (count < fileCount) {
                files[count++] = arg;
            } else {
                return false;
            }
        }
        input = files[0];
        output = files[1];
        return count == fileCount;
    }

private:
    int m_Argc;
    char **m_Argv;
    int m_Next = 1;
};

// Prints "result=R wall_ms=T peak_rss_kb=M" with the process's peak memory.
inline void PrintResultLine(const char *result, std::chrono::steady_clock::duration wall) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("result=%s wall_ms=%lld peak_rss_kb=%ld\n", result,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()),
                usage.ru_maxrss);
}

// Runs `run`, timing it, and prints its result line with the result word it gives ("ok", "failed",
// "cancelled"); gives the exit code, 0 when the result is "ok".
inline int RunAndPrintResult(const std::function<const char *()> &run) {
    const auto start = std::chrono::steady_clock::now();
    const char *result = run();
    PrintResultLine(result, std::chrono::steady_clock::now() - start);
    return std::strcmp(result, "ok") == 0 ? 0 : 1;
}

// What a counted run gives back: its result word ("ok", "failed", "cancelled") and how many pages or
// images it made.
struct CountedResult {
    const char *result;
    int64_t count;
};

// Runs `run`, timing it, and prints "<countName>=N " before its result line; gives the exit code, 0 when
// the result is "ok".
inline int RunAndPrintCountedResult(const char *countName, const std::function<CountedResult()> &run) {
    const auto start = std::chrono::steady_clock::now();
    const CountedResult outcome = run();
    const auto wall = std::chrono::steady_clock::now() - start;
    std::printf("%s=%lld ", countName, static_cast<long long>(outcome.count));
    PrintResultLine(outcome.result, wall);
    return std::strcmp(outcome.result, "ok") == 0 ? 0 : 1;
}
