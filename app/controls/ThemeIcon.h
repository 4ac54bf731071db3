// Icons by freedesktop icon-theme name: the desktop theme's icon when it has one, else a small icon of our
// own drawn for the same name, so toolbars and tab bars show icons on any desktop.
#pragma once

#include <QIcon>

// The theme's icon named `name`, else our own drawing of it; a null icon for a name we do not draw.
QIcon ThemeIcon(const QString &name);
// Our own drawing only, whatever the theme holds.
QIcon FallbackIcon(const QString &name);
