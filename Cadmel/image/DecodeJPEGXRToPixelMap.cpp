#include "image/DecodeJPEGXRToPixelMap.h"

#include "DescriptorTransfer.h"
#include "XException.h"
#include "image/JPEGXRContainer.h"
#include "image/JPEGXRDecoderProgram.h"
#include "image/JPEGXRDecoderProtocol.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// CPU seconds the decoder program may spend before the system stops it.
constexpr int64_t kDecoderCPUSeconds = 30;
// Address space beyond the file and two rasters of the pixel budget (the codec's buffer and the map).
constexpr int64_t kDecoderBaseMemory = int64_t{256} << 20;

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
    void Close() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ready = false;
    SpawnSetup() {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ready = true;
    }
    ~SpawnSetup() {
        if (ready) {
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
};

std::string Decimal(int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Starts the decoder program with the file on its standard input and its standard output on `output`;
// the child starts with default signal handling, no blocked signal and an empty environment.
pid_t StartDecoder(const std::string &program, int input, int output, int64_t length, int64_t maxPixels) {
    SpawnSetup setup;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (!setup.ready || posix_spawn_file_actions_adddup2(&setup.actions, input, STDIN_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawnattr_setsigmask(&setup.attributes, &none) != 0 ||
        posix_spawnattr_setsigdefault(&setup.attributes, &all) != 0 ||
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
        return -1;
    std::string path = program;
    std::string cpu = Decimal(kDecoderCPUSeconds);
    std::string memory = Decimal(kDecoderBaseMemory + 2 * kPixelBudgetMaxBytes + 2 * length);
    std::string pixels = Decimal(std::max<int64_t>(maxPixels, 1));
    char *arguments[] = {path.data(), cpu.data(), memory.data(), pixels.data(), nullptr};
    char *environment[] = {nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, arguments, environment) != 0)
        return -1;
    return child;
}

} // namespace

// jxrlib crashes, prints and stops the process on damaged code streams, so a program of our own decodes
// in a process of its own, under CPU and memory limits, and hands the map back through a pipe; whatever
// becomes of it, this process only reads a map of checked size or nothing.
XPixelMap *DecodeJPEGXRToPixelMap(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    if (!bytes || length < 8 || !JPEGXRContainerIsSafe(bytes, static_cast<uint64_t>(length)))
        return nullptr;
    const std::string program = JPEGXRDecoderProgramPath();
    if (program.empty())
        return nullptr;
    // The file goes in as a memory file, so that a decoder that stops early never breaks a pipe here.
    Descriptor input{memfd_create("jpegxr", MFD_CLOEXEC)};
    if (input.fd < 0 || !WriteToDescriptor(input.fd, bytes, static_cast<size_t>(length)) ||
        lseek(input.fd, 0, SEEK_SET) != 0)
        return nullptr;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return nullptr;
    Descriptor reading{ends[0]};
    Descriptor writing{ends[1]};
    const pid_t child = StartDecoder(program, input.fd, writing.fd, length, maxPixels);
    writing.Close();
    input.Close();
    if (child < 0)
        return nullptr;

    int32_t code = 0;
    XPixelMapPtr map;
    try {
        map.reset(ReadJPEGXRDecoderAnswer(reading.fd, code));
    } catch (const XException &error) {
        code = error.code;
    }
    reading.Close();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return nullptr;
    if (code != 0)
        XThrow(code);
    return map.release();
}
