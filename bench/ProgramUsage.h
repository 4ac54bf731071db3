// The usage line every program of bench/ gives: asked for with --help it goes to standard output and the
// program ends with status 0; after a wrong argument it goes to standard error with status 2.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

class ProgramUsage {
public:
    // `synopsis`: the program's name and its arguments, as "name [--option V] FILE".
    ProgramUsage(int argc, char **argv, const char *synopsis)
        : m_Argc(argc), m_Argv(argv), m_Synopsis(synopsis) {}

    // True when an argument before any "--" is "--help"; looked at before anything else is done.
    bool HelpAsked() const {
        for (int i = 1; i < m_Argc; ++i) {
            const std::string_view argument = m_Argv[i];
            if (argument == "--")
                return false;
            if (argument == "--help")
                return true;
        }
        return false;
    }

    // The usage on standard output; the status of a program that was asked for it.
    int Help() const {
        std::printf("usage: %s\n", m_Synopsis);
        return 0;
    }

    // The usage on standard error; the status of a program given a wrong argument.
    int Wrong() const {
        std::fprintf(stderr, "usage: %s\n", m_Synopsis);
        return 2;
    }

    // Help() when asked for, else Wrong().
    int Refuse() const { return HelpAsked() ? Help() : Wrong(); }

    // The arguments of a program that takes no options, "--" ending them: none when one starts with '-'
    // (other than "-" itself) or when there are fewer than `least` or more than `most`.
    std::optional<std::vector<const char *>> Operands(size_t least, size_t most) const {
        std::vector<const char *> operands;
        bool optionsEnded = false;
        for (int i = 1; i < m_Argc; ++i) {
            const std::string_view argument = m_Argv[i];
            if (!optionsEnded && argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (!optionsEnded && argument.size() > 1 && argument[0] == '-')
                return std::nullopt;
            operands.push_back(m_Argv[i]);
        }
        if (operands.size() < least || operands.size() > most)
            return std::nullopt;
        return operands;
    }

private:
    int m_Argc;
    char **m_Argv;
    const char *m_Synopsis;
};
