/*
 * Asks ImageMagick's identify for one property of a file and maps its answer onto the ImageMagick
 * 6 wording.
 */
#include "ImageMagickReport.h"

#include "ShellCommand.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Identify(const std::string &path, const char *format) {
    std::string quoted = "'";
    // Single-quotes the path for the shell, writing each quote inside as '\'' so that the path
    // stays one argument.
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return RunCommand(std::string("identify -format '") + format + "' " + quoted + "'" + " 2>/dev/null");
}

} // namespace

std::string MagickAlphaChannel(const std::string &path) {
    const std::string alpha = Identify(path, "%A");
    return alpha == "False" || alpha == "Undefined" ? "False" : "True";
}

std::string MagickOpaque(const std::string &path) {
    std::string opaque = Identify(path, "%[opaque]");
    std::transform(opaque.begin(), opaque.end(), opaque.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return opaque;
}

std::string MagickChannels(const std::string &path) {
    const std::string channels = Identify(path, "%[channels]");
    // Keeps the text before the first space, dropping the channel count.
    return channels.substr(0, channels.find(' '));
}
