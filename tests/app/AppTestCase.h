// The set-up the viewer's test classes share: a scratch folder holding the sample document, a private data
// home, and for the window tests the application. Test classes derive from it and call its helpers from
// their own initTestCase, init and cleanup slots.
#pragma once

#include "AppFixtures.h"
#include "ScratchFolder.h"

#include <QObject>

#include <filesystem>
#include <memory>

class Application;
class DocumentWindow;

class AppTestCase : public QObject {
protected:
    AppTestCase();
    ~AppTestCase() override;

    // Writes the sample document of `pages` pages as `name` in the scratch folder; it becomes m_Sample.
    void MakeSample(const char *name, int pages = 4);
    // A new private data home in place of the one before.
    void FreshHome();
    void DropHome();
    // A home and the application for the whole class.
    void StartApplication();
    // Closes every window of the application; false when one stays open.
    bool CloseWindows();
    // Forgets the files' view states, so each file is seen for the first time.
    void ForgetViews();
    // Opens the file (the sample by default) and waits until its window has painted a page.
    DocumentWindow *OpenShown(const std::filesystem::path &file);
    DocumentWindow *OpenShown();

    ScratchFolder m_Folder;
    std::unique_ptr<PrivateDataHome> m_Home;
    std::unique_ptr<Application> m_Application;
    std::filesystem::path m_Sample;
};
