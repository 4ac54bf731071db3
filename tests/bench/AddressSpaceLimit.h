// Running a harness under an address-space limit. A sanitizer's shadow memory is larger than any such
// limit, so an instrumented program ignores it; an instrumented test runs the uninstrumented build of the
// program that scripts/test.sh names in an environment variable.
#pragma once

#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// The program to limit: `built` in an uninstrumented build; in an instrumented one the program named by
// the environment variable `variable`, empty when it names none.
inline std::string UninstrumentedProgram(const char *built, const char *variable) {
#ifdef __SANITIZE_ADDRESS__
    (void)built;
    const char *named = std::getenv(variable);
    return named ? named : "";
#else
    (void)variable;
    return built;
#endif
}

struct LimitedRun {
    int exitCode = -1; // a signal shows as 128 and more
    std::string printed;
    std::string errors;
};

// Runs `command` (quoted as the shell needs) with at most `megabytes` MiB of address space; its standard
// output and error go through files in `folder`.
inline LimitedRun RunUnderAddressSpaceLimit(const std::string &command, int megabytes,
                                            const ScratchFolder &folder) {
    LimitedRun run;
    run.exitCode =
        RunCommandWithStatus("prlimit --as=" + std::to_string(int64_t{megabytes} << 20) + " " + command +
                             " > '" + folder.File("stdout.txt") + "' 2> '" + folder.File("stderr.txt") + "'")
            .exitCode;
    run.printed = ReadFileBytes(folder / "stdout.txt");
    run.errors = ReadFileBytes(folder / "stderr.txt");
    return run;
}
