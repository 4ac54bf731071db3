// The Window menu every window carries: Show or Hide Collections, then one entry per open document window
// by title, the window it belongs to checked; choosing an entry brings that window to the front.
#pragma once

class Application;
class QMenu;
class QWidget;

QMenu *CreateWindowMenu(Application *application, QWidget *window);
// Shows the window (unminimised) in front of the others, with the keyboard focus.
void BringToFront(QWidget *window);
