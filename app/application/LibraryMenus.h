// The menus of a document window that reach the application's library: Bookmarks, and the Window menu
// with "Show Collections".
#pragma once

class DocumentWindow;

void AddLibraryMenus(DocumentWindow *window);
