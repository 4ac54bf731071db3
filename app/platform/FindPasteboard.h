// The text of the last Use Selection for Find, kept for the next Find of every window of the viewer. Linux
// desktops have no find pasteboard shared between programs (Qt has no find buffer on them), so the
// text lives as long as the running viewer.
#pragma once

#include <QString>

void SetFindPasteboardText(const QString &text);
QString FindPasteboardText();
