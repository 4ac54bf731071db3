// Fixtures of the viewer's tests: a private data folder, the sample document, damaged packages, the
// independent tools that read outputs back, and waiting for the event loop.
#pragma once

#include "ScratchFolder.h"

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ScopedEnvironment;

// Points $XDG_DATA_HOME, and $XDG_CONFIG_HOME at its "config" folder, at a scratch folder for the life of
// the object.
class PrivateDataHome {
public:
    PrivateDataHome();
    ~PrivateDataHome();
    std::filesystem::path CacheFolder() const { return m_Folder.Path() / "Folivo-Files"; }
    const std::filesystem::path &Path() const { return m_Folder.Path(); }
    std::filesystem::path DefaultsFile() const {
        return m_Folder.Path() / "config" / "Folivo" / "Defaults.plist";
    }

private:
    ScratchFolder m_Folder;
    std::unique_ptr<ScopedEnvironment> m_Environment;
    std::unique_ptr<ScopedEnvironment> m_Config;
};

// Stands for the desktop's opener for the life of the object: an "xdg-open" first on $PATH that records the
// arguments it is given and the environment it was started with. The tests' processes hold CAIRO_DEBUG_PDF
// from their start, as the program's entry sets it, so a start shows whether it is passed on.
class FakeDesktopOpener {
public:
    FakeDesktopOpener();
    ~FakeDesktopOpener();
    struct Call {
        QStringList arguments;
        // The output of env.
        std::string environment;
        // True when the environment holds the variable `name`.
        bool HasVariable(const std::string &name) const;
    };
    // Waits for the next start of the opener and takes it; nullopt when none came.
    std::optional<Call> NextCall(int milliseconds = 30000);
    // True when no start is recorded and not yet taken.
    bool Idle() const;

private:
    ScratchFolder m_Folder;
    std::unique_ptr<ScopedEnvironment> m_Path;
};

// The environment of the program started by a test: the offscreen platform and the folders of data
// ("data"), configuration ("config") and the running instance ("runtime") made below `home`.
QProcessEnvironment ProgramEnvironment(const std::filesystem::path &home);

// How many pixels of the area of the image pass the test.
int CountPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test);

// Pumps events until the condition holds or the time is up; returns the condition.
bool WaitFor(const std::function<bool()> &condition, int milliseconds = 60000);
class QWidget;
// Activates the window and waits until it is the application's active window itself (a dialog of it being
// active does not count), so that keys typed go to its shortcuts.
bool Activate(QWidget *window);
// The output of a trusted tool command line over a path of ours.
std::string Tool(const std::string &command, const std::filesystem::path &path);
// "Pages:" of pdfinfo; -1 when it cannot read the file.
int PDFPageCount(const std::filesystem::path &pdf);
// "Page size:" of pdfinfo for a page, as "W x H".
std::string PDFPageSize(const std::filesystem::path &pdf, int page);
// The text of a PDF as pdftotext reads it.
std::string PDFText(const std::filesystem::path &pdf);
// A package of one page that draws `count` images, each a PNG too wide to be decoded; the images' part
// names in the order drawn.
std::vector<std::string> WriteHugeImagesPackage(const std::filesystem::path &path, int count);
// A package whose directory is fine but whose first page is not page markup.
void WriteDamagedPagePackage(const std::filesystem::path &path);

// What a test puts in a store's place: lists that cannot be read (cut short, the root no dictionary,
// 200,000 nested arrays), and things that are no regular file (a folder, a FIFO).
enum class StoreStandIn { CutShort, RootNoDictionary, NestedTooDeep, Folder, FIFO };
void MakeStoreStandIn(const std::filesystem::path &path, StoreStandIn kind);
// True for the stand-ins that are no regular file.
bool IsNotRegularFile(StoreStandIn kind);
Q_DECLARE_METATYPE(StoreStandIn)

// A file whose opening does not end: a named pipe that nothing writes to, as a PDF on a disk that stopped
// answering. Every opening of it ends, failing, once it is released: by Release, by the object's end, or on
// its own after `releaseAfter`, so that a test that waits for an opening ends too. Released, it is an empty
// file.
class StuckFile {
public:
    StuckFile(std::filesystem::path path, std::chrono::seconds releaseAfter);
    ~StuckFile();
    StuckFile(const StuckFile &) = delete;
    StuckFile &operator=(const StuckFile &) = delete;
    const std::filesystem::path &Path() const { return m_Path; }
    QString PathText() const { return QString::fromStdString(m_Path.string()); }
    void Release();
    // True once released.
    bool Released() const { return m_Released.load(); }

private:
    std::filesystem::path m_Path;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::atomic<bool> m_Released{false};
    std::thread m_Watch;
};

class PageView;
class QMainWindow;
// A page view without a document filling the window, 500 x 500, in the display mode given; null when the
// window is not shown.
PageView *ShownPageView(QMainWindow &window, int displayMode);

class Application;
class DocumentWindow;
// Opens the file and waits until its window has painted a page and its conversion has ended; null when it
// did not open.
DocumentWindow *OpenShown(Application &application, const std::filesystem::path &file);
// Its first page painted and its conversion ended: a new cache shows before its record is kept.
bool ShownAndSettled(DocumentWindow *window);
// Closes every window and waits until they are gone.
void CloseAllWindows(Application &application);

class QMessageBox;
// The visible alert of CustomAlert, or null.
QMessageBox *VisibleAlert();
// Answers every alert that comes up with the default button (or the alternate one), and counts them.
class AlertAnswerer {
public:
    explicit AlertAnswerer(bool alternate = false);
    ~AlertAnswerer();
    int count() const { return *m_Count; }
    QString lastTitle() const { return *m_Title; }
    // The message under the title of the last alert answered.
    QString lastMessage() const { return *m_Message; }
    int lastIcon() const { return *m_Icon; } // a QMessageBox::Icon

private:
    std::shared_ptr<int> m_Count = std::make_shared<int>(0);
    std::shared_ptr<QString> m_Title = std::make_shared<QString>();
    std::shared_ptr<QString> m_Message = std::make_shared<QString>();
    std::shared_ptr<int> m_Icon = std::make_shared<int>(0);
    class QTimer *m_Timer;
};
