// The Window menu every window carries: Show or Hide Collections, then one entry per open document window
// by title, the window it belongs to checked; choosing an entry brings that window to the front.
#pragma once

#include <functional>
#include <vector>

class DocumentWindow;
class ImageBrowserController;
class QMenu;
class QWidget;

// The menu of `window`; `windows` gives the document windows and `collections` the Collections window (made
// on first use), each time the menu opens.
QMenu *CreateWindowMenu(QWidget *window, std::function<std::vector<DocumentWindow *>()> windows,
                        std::function<ImageBrowserController *()> collections);
// Shows the window (unminimised) in front of the others, with the keyboard focus.
void BringToFront(QWidget *window);
