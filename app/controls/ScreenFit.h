// Window sizes that fit the screen: a wanted size bounded by the available area of the window's screen
// (the desktop without its panels), less room for the window manager's frame.
#pragma once

#include <QSize>

class QWidget;

// Room the window manager's title bar and borders take around a window.
inline constexpr int kFrameAllowanceWidth = 16;
inline constexpr int kFrameAllowanceHeight = 48;

// `wanted`, no larger than the available area of `window`'s screen (the primary one when it has none)
// less the frame's room.
QSize SizeFittingScreen(const QWidget *window, QSize wanted);
