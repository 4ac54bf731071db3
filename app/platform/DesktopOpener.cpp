/*
 * Builds the opener's environment from the NAME=value strings of ChildEnvironment. It then starts
 * xdg-open detached, with the encoded URL as its one argument and the null device as its input and
 * output.
 */
#include "platform/DesktopOpener.h"

#include "FVChildEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

namespace {

QProcessEnvironment OpenerEnvironment() {
    QProcessEnvironment environment;
    for (const std::string &entry : ChildEnvironment()) {
        const size_t equals = entry.find('=');
        // Entries with no '=' or an empty name are skipped. For "A=b=c" the split is at the first
        // '=': the name is A and the value is b=c.
        if (equals == std::string::npos || equals == 0)
            continue;
        environment.insert(QString::fromLocal8Bit(entry.data(), static_cast<qsizetype>(equals)),
                           QString::fromLocal8Bit(entry.data() + equals + 1,
                                                  static_cast<qsizetype>(entry.size() - equals - 1)));
    }
    return environment;
}

} // namespace

bool OpenWithDesktop(const QUrl &url) {
    // A URL without a scheme names nothing outside, and could read as an option of the opener.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({QString::fromLatin1(url.toEncoded())});
    opener.setProcessEnvironment(OpenerEnvironment());
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    return opener.startDetached();
}
