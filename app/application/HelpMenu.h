// The Help menu: the bundled user manual, opened in the desktop's PDF application, and the support
// address, both handed to the desktop's URL opener. When nothing can open them, an alert on the window says
// so and shows the manual's path or the address, selectable for copying.
#pragma once

class QMenu;
class QString;
class QWidget;

QMenu *CreateHelpMenu(QWidget *parent);
// Opens the manual resource; false, and nothing opened, when the resource is missing or no program opens
// it. With a window, a failure is told in an alert on it.
bool UserManualHelpAction(QWidget *window = nullptr);
// Opens the support address of the string table; false when it forms no URL or no program opens it. With
// a window, a failure is told in an alert on it.
bool ContactSupportAction(QWidget *window = nullptr);
// Opens `address` when it is a whole URL with a scheme; false otherwise.
bool OpenAddress(const QString &address);
