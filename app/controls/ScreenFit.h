// Windows that fit the screen: a wanted size bounded by the available area of the window's screen (the
// desktop without its panels), less room for the window manager's frame; a restored frame moved onto it.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Room the window manager's title bar and borders take around a window.
inline constexpr int kFrameAllowanceWidth = 16;
inline constexpr int kFrameAllowanceHeight = 48;

// `wanted`, no larger than the available area of `window`'s screen (the primary one when it has none)
// less the frame's room.
QSize SizeFittingScreen(const QWidget *window, QSize wanted);

// Room of the title bar that stays on the screen when a window is brought back onto it: its height, and
// the width reachable for dragging.
inline constexpr int kVisibleTitleWidth = 100;

// A frame (the top-left of the window's frame and the size of its contents) moved onto the available area
// of the screen it lies on (else `window`'s): its title bar below the top of the area, above its bottom and
// at least kVisibleTitleWidth across inside it. A frame on the screen already, and the size, are kept.
QRect FrameOnScreen(const QWidget *window, QRect frame);
