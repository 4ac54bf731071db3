// The Help menu: the bundled user manual, opened in the desktop's PDF application, and the support
// address, both handed to the desktop's URL opener.
#pragma once

class QMenu;
class QString;
class QWidget;

QMenu *CreateHelpMenu(QWidget *parent);
// Opens the manual resource; false, and nothing opened, when the resource is missing.
bool UserManualHelpAction();
// Opens the support address of the string table; false when it forms no URL.
bool ContactSupportAction();
// Opens `address` when it is a whole URL with a scheme; false otherwise.
bool OpenAddress(const QString &address);
