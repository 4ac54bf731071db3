#include "AppTestCase.h"

#include "SampleDocument.h"
#include "application/Application.h"
#include "platform/PropertyListWriter.h"

AppTestCase::AppTestCase() = default;

AppTestCase::~AppTestCase() = default;

void AppTestCase::MakeSample(const char *name, int pages) {
    m_Sample = m_Folder / name;
    WriteSampleDocument(m_Sample, pages);
}

void AppTestCase::FreshHome() {
    // The old home gives its folders back before the new one takes them.
    m_Home.reset();
    m_Home = std::make_unique<PrivateDataHome>();
}

void AppTestCase::DropHome() {
    m_Home.reset();
}

void AppTestCase::StartApplication() {
    FreshHome();
    m_Application = std::make_unique<Application>();
}

bool AppTestCase::CloseWindows() {
    CloseAllWindows(*m_Application);
    return m_Application->windows().empty();
}

void AppTestCase::ForgetViews() {
    // A change still being written would bring the file back.
    FlushPropertyListWrites();
    std::filesystem::remove(m_Home->DefaultsFile());
}

DocumentWindow *AppTestCase::OpenShown(const std::filesystem::path &file) {
    return ::OpenShown(*m_Application, file);
}

DocumentWindow *AppTestCase::OpenShown() {
    return OpenShown(m_Sample);
}
