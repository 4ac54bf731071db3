#include "AppFixtures.h"

#include "application/Application.h"
#include "core/Document.h"
#include "platform/PropertyListWriter.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include "pdf/XCairoPDFFile.h"

#include "FakeProgram.h"
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "PropertyListFixtures.h"
#include "ScopedEnvironment.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adding a variable to the environment may move the whole environment, under the feet of a thread reading
// it, and a test's threads (page rendering, fonts, conversions) read it at any time. So the folders the
// tests change are defined while the process is still alone, before main: later changes only replace
// their values. An empty runtime folder counts as none. Conversions leave cairo's streams to our writer, as
// the program's entry has them do.
[[maybe_unused]] const bool kVariablesDefined = [] {
    const char *home = std::getenv("HOME");
    const std::string base = home && home[0] == '/' ? home : "/nonexistent";
    ::setenv("XDG_DATA_HOME", (base + "/.local/share").c_str(), 0);
    ::setenv("XDG_CONFIG_HOME", (base + "/.config").c_str(), 0);
    ::setenv("XDG_RUNTIME_DIR", "", 0);
    XCairoPDFFile::LeaveStreamsToWriter();
    return true;
}();

// Windows closed by the last test are deleted, with the threads they join, the pool's work is done, and
// the defaults are on disk, before the folders change under them.
void SettleThreads() {
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    FlushPropertyListWrites();
}

} // namespace

FakeDesktopOpener::FakeDesktopOpener() {
    std::filesystem::create_directories(m_Folder.Path() / "bin");
    // Each start leaves its environment, then its arguments under a name that appears whole.
    WriteFakeProgram(m_Folder.Path() / "bin" / "xdg-open",
                     "cd '" + m_Folder.Path().string() +
                         "' || exit 1\n"
                         "env > \"environment.$$\"\n"
                         "printf '%s\\n' \"$@\" > \"arguments.$$.part\"\n"
                         "mv \"arguments.$$.part\" \"arguments.$$\"\n");
    const char *path = std::getenv("PATH");
    const std::string searched = (m_Folder.Path() / "bin").string() + (path ? ":" + std::string(path) : "");
    SettleThreads();
    m_Path = std::make_unique<ScopedEnvironment>("PATH", searched.c_str());
}

FakeDesktopOpener::~FakeDesktopOpener() {
    SettleThreads();
    m_Path.reset();
}

namespace {

// The name of a start's arguments file in the folder, or empty.
std::filesystem::path RecordedStart(const std::filesystem::path &folder) {
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("arguments.") && entry.path().extension() != ".part")
            return entry.path();
    return {};
}

} // namespace

std::optional<FakeDesktopOpener::Call> FakeDesktopOpener::NextCall(int milliseconds) {
    std::filesystem::path arguments;
    if (!WaitFor([&] { return !(arguments = RecordedStart(m_Folder.Path())).empty(); }, milliseconds))
        return std::nullopt;
    const std::filesystem::path environment =
        m_Folder.Path() / ("environment" + arguments.extension().string());
    Call call;
    const std::string lines = ReadFileBytes(arguments);
    call.arguments = QString::fromStdString(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    call.environment = ReadFileBytes(environment);
    std::filesystem::remove(arguments);
    std::filesystem::remove(environment);
    return call;
}

bool FakeDesktopOpener::Call::HasVariable(const std::string &name) const {
    return ("\n" + environment).find("\n" + name + "=") != std::string::npos;
}

bool FakeDesktopOpener::Idle() const {
    return RecordedStart(m_Folder.Path()).empty();
}

PrivateDataHome::PrivateDataHome() {
    SettleThreads();
    m_Environment = std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", m_Folder.Path().c_str());
    m_Config = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", (m_Folder.Path() / "config").c_str());
}

PrivateDataHome::~PrivateDataHome() {
    SettleThreads();
    m_Config.reset();
    m_Environment.reset();
}

QProcessEnvironment ProgramEnvironment(const std::filesystem::path &home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto &[name, folder] :
         {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        std::filesystem::create_directories(home / folder);
        std::filesystem::permissions(home / folder, std::filesystem::perms::owner_all);
        environment.insert(QString::fromLatin1(name), QString::fromStdString((home / folder).string()));
    }
    return environment;
}

int CountPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test) {
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

PageView *ShownPageView(QMainWindow &window, int displayMode) {
    auto *view = new PageView(&window);
    window.setCentralWidget(view);
    window.resize(500, 500);
    view->setDisplayMode(displayMode);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? view : nullptr;
}

bool Activate(QWidget *window) {
    window->activateWindow();
    return WaitFor([window] { return QApplication::activeWindow() == window; }, 20000);
}

bool WaitFor(const std::function<bool()> &condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

std::string Tool(const std::string &command, const std::filesystem::path &path) {
    const std::string text = path.string();
    if (text.find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    return RunCommand(command + " '" + text + "' 2>&1");
}

int PDFPageCount(const std::filesystem::path &pdf) {
    std::smatch match;
    const std::string info = Tool("pdfinfo", pdf);
    if (std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")))
        return std::stoi(match[1]);
    return -1;
}

std::string PDFPageSize(const std::filesystem::path &pdf, int page) {
    std::smatch match;
    const std::string info = Tool("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page), pdf);
    if (std::regex_search(info, match, std::regex(R"(Page\s+\d+ size:\s+([\d.]+ x [\d.]+))")))
        return match[1];
    return {};
}

std::string PDFText(const std::filesystem::path &pdf) {
    const std::string text = pdf.string();
    if (text.find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    return RunCommand("pdftotext '" + text + "' - 2>&1");
}

std::vector<std::string> WriteHugeImagesPackage(const std::filesystem::path &path, int count) {
    // One pixel wider than the widest image that is decoded: its data is never read.
    const Bytes png = PNGFile({PNGChunk("IHDR", PNGHeaderData((1u << 20) + 1, 1, 8, 0)),
                               PNGChunk("IDAT", ZlibCompress(Bytes(64, 0))), PNGChunk("IEND", {})});
    std::string content;
    XPSDocumentParts document;
    std::vector<std::string> parts;
    for (int i = 1; i <= count; ++i) {
        parts.push_back("/Resources/huge" + std::to_string(i) + ".png");
        const std::string y = std::to_string(10 * i);
        content += "<Path Data=\"M 0," + y + " L 816," + y + " 816," + y + "5 0," + y +
                   "5 Z\"><Path.Fill><ImageBrush ImageSource=\"" + parts.back() +
                   "\" Viewbox=\"0,0,1048577,1\" ViewboxUnits=\"Absolute\" Viewport=\"0,0,816,5\" "
                   "ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
        document.resources.emplace_back(parts.back(), std::string(png.begin(), png.end()));
    }
    document.documents.emplace_back().pages.emplace_back(
        XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    XPSPackageBuilder::Package(document).WriteTo(path.string());
    return parts;
}

void WriteDamagedPagePackage(const std::filesystem::path &path) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pages.emplace_back(std::string("this is not page markup <<<"));
    fixed.pages.emplace_back(std::string("<FixedPage"));
    XPSPackageBuilder::Package(document).WriteTo(path.string());
}

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

QMessageBox *VisibleAlert() {
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            if (box->objectName() == QLatin1String("CustomAlert") && box->isVisible())
                return box;
    return nullptr;
}

AlertAnswerer::AlertAnswerer(bool alternate) : m_Timer(new QTimer) {
    QObject::connect(m_Timer, &QTimer::timeout,
                     [count = m_Count, title = m_Title, message = m_Message, icon = m_Icon, alternate] {
                         QMessageBox *box = VisibleAlert();
                         if (!box)
                             return;
                         const QMessageBox::ButtonRole role =
                             alternate ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
                         for (QAbstractButton *button : box->buttons()) {
                             if (box->buttonRole(button) == role) {
                                 ++*count;
                                 *title = box->text();
                                 *message = box->informativeText();
                                 *icon = box->icon();
                                 button->click();
                                 return;
                             }
                         }
                     });
    m_Timer->start(20);
}

AlertAnswerer::~AlertAnswerer() {
    delete m_Timer;
}

DocumentWindow *OpenShown(Application &application, const std::filesystem::path &file) {
    DocumentWindow *window = application.OpenFile(file);
    if (window)
        WaitFor([window] { return ShownAndSettled(window); });
    return window;
}

bool ShownAndSettled(DocumentWindow *window) {
    return window->pageView()->pagesPainted() > 0 && !window->document().IsConverting();
}

void CloseAllWindows(Application &application) {
    for (DocumentWindow *window : application.windows())
        window->close();
    WaitFor([&application] { return application.windows().empty(); });
}

StuckFile::StuckFile(std::filesystem::path path, std::chrono::seconds releaseAfter)
    : m_Path(std::move(path)) {
    if (::mkfifo(m_Path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make a FIFO");
    m_Watch = std::thread([this, releaseAfter] {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_Wake.wait_for(lock, releaseAfter, [this] { return m_Released.load(); })) {
            lock.unlock();
            Release();
        }
    });
}

StuckFile::~StuckFile() {
    Release();
    m_Watch.join();
}

void StuckFile::Release() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Released.load())
        return;
    // Opening the pipe to write ends the openings waiting for a writer; the empty file put in its place
    // then fails those that come later, and closing the pipe ends the reads of those that got in.
    const int pipe = ::open(m_Path.c_str(), O_RDWR | O_CLOEXEC);
    std::filesystem::path empty = m_Path;
    empty += ".empty";
    WriteFileBytes(empty, std::string_view());
    std::filesystem::rename(empty, m_Path);
    if (pipe >= 0)
        ::close(pipe);
    m_Released.store(true);
    m_Wake.notify_all();
}

bool IsNotRegularFile(StoreStandIn kind) {
    return kind == StoreStandIn::Folder || kind == StoreStandIn::FIFO;
}

void MakeStoreStandIn(const std::filesystem::path &path, StoreStandIn kind) {
    std::filesystem::create_directories(path.parent_path());
    switch (kind) {
    case StoreStandIn::CutShort:
        WriteFileBytes(path, std::string_view("<?xml version=\"1.0\"?><plist><dict><key>broken"));
        break;
    case StoreStandIn::RootNoDictionary:
        WriteFileBytes(path, std::string_view("<?xml version=\"1.0\"?><plist><array/></plist>"));
        break;
    case StoreStandIn::NestedTooDeep:
        WriteFileBytes(path, NestedArraysXML(200000));
        break;
    case StoreStandIn::Folder:
        std::filesystem::create_directory(path);
        break;
    case StoreStandIn::FIFO:
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make a FIFO");
        break;
    }
}
