// Hands addresses that leave the application (web links, folders, the manual, mail) to the desktop's opener,
// xdg-open, started apart from us with the environment children get (ChildEnvironment): without
// CAIRO_DEBUG_PDF, so a program it starts writes its PDFs as it always does.
#pragma once

class QUrl;

// Starts "xdg-open URL"; false when the URL is not valid or has no scheme, or the opener cannot be started.
bool OpenWithDesktop(const QUrl &url);
