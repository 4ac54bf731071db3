// Qt's text layout and PDF writer need a QGuiApplication: one on the offscreen platform for every test.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtGuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_Application = std::make_unique<QGuiApplication>(m_Argc, m_Argv);
    }
    void TearDown() override { m_Application.reset(); }

private:
    int m_Argc = 1;
    char m_Name[24] = "test_conversion_text";
    char *m_Argv[2] = {m_Name, nullptr};
    std::unique_ptr<QGuiApplication> m_Application;
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new QtGuiEnvironment);

} // namespace
