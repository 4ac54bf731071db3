#include "application/CommandLine.h"

#include "platform/LocalizedString.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <string_view>

namespace {

// The options Qt 6 documents for every Qt program (qt6options(7)), without their leading "-"; Qt takes them
// after "--" too. The forms ending with "=" carry their value in the same argument. What the help shows of
// each: the value it takes, and whether Qt reads it on X11 only.
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
    std::string_view value;
    bool x11Only = false;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, "NAME[:OPTIONS]"},
    {"platformpluginpath", true, "PATH"},
    {"platformtheme", true, "THEME"},
    {"plugin", true, "PLUGIN"},
    {"session", true, "SESSION"},
    {"qwindowgeometry", true, "GEOMETRY"},
    {"qwindowicon", true, "ICON"},
    {"qwindowtitle", true, "TITLE"},
    {"display", true, "DISPLAY", true},
    {"geometry", true, "GEOMETRY", true},
    {"style", true, "STYLE"},
    {"style=", false, "STYLE"},
    {"stylesheet", true, "FILE"},
    {"stylesheet=", false, "FILE"},
    {"reverse", false, ""},
    {"widgetcount", false, ""},
    {"qmljsdebugger=", false, "port:PORT[,block]"},
};

const ToolkitOption *FindToolkitOption(std::string_view argument) {
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    if (const size_t equals = name.find('='); equals != std::string_view::npos)
        name = name.substr(0, equals + 1);
    const auto found = std::find_if(std::begin(kToolkitOptions), std::end(kToolkitOptions),
                                    [name](const ToolkitOption &option) { return option.name == name; });
    return found == std::end(kToolkitOptions) ? nullptr : found;
}

std::string Text(const QString &text) {
    return text.toLocal8Bit().toStdString();
}

CommandLine Answer(CommandLine::Request request, std::string error = {}) {
    CommandLine line;
    line.request = request;
    line.error = std::move(error);
    return line;
}

CommandLine Invalid(const char *key, std::string_view argument) {
    const QString shown = QString::fromLocal8Bit(QByteArrayView(argument.data(), qsizetype(argument.size())));
    return Answer(CommandLine::Request::Invalid,
                  Text(LocalizedString(key).arg(shown) + QLatin1Char('\n') + LocalizedString("TryHelpMsg")) +
                      '\n');
}

} // namespace

CommandLine ReadCommandLine(int argc, const char *const *argv) {
    CommandLine line;
    line.toolkitArguments.emplace_back(argc > 0 && argv[0] ? argv[0] : "folivo");
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" is a name, as for other programs.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help")
            return Answer(CommandLine::Request::Help);
        if (argument == "--version")
            return Answer(CommandLine::Request::Version);
        const ToolkitOption *option = FindToolkitOption(argument);
        if (!option)
            return Invalid("UnknownOptionMsg", argument);
        line.toolkitArguments.emplace_back(argument);
        if (option->takesValue) {
            if (i + 1 == argc)
                return Invalid("OptionValueMissingMsg", argument);
            line.toolkitArguments.emplace_back(argv[++i]);
        }
    }
    return line;
}

std::string CommandLineHelp() {
    std::string help;
    for (const char *key : {"UsageLine", "UsagePurpose", "", "UsageOptions", "UsageHelpOption",
                            "UsageVersionOption", "UsageEndOfOptions", "", "UsageToolkitOptions"})
        help += (*key ? Text(LocalizedString(key)) : std::string()) + '\n';
    // Exactly the options taken, as they are written.
    for (const ToolkitOption &option : kToolkitOptions) {
        std::string line = "  -" + std::string(option.name);
        if (!option.value.empty())
            line += (option.takesValue ? " " : "") + std::string(option.value);
        if (option.x11Only)
            line += std::string(std::max<size_t>(1, 30 - line.size()), ' ') +
                    Text(LocalizedString("UsageX11Only"));
        help += line + '\n';
    }
    return help;
}

std::string CommandLineVersion() {
    return Text(LocalizedString("VersionLine").arg(QStringLiteral(FOLIVO_VERSION))) + '\n';
}
