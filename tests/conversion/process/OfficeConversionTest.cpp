#include "process/OfficeConversion.h"

#include "FakeProgram.h"
#include "FileBytes.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "pdftotext/TextDocumentFormats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A stand-in for LibreOffice: notes its profile argument, its working folder and its input in `log`, then
// runs `action` with $out set to the output folder and $in to the input.
std::string FakeOffice(const ScratchFolder &folder, std::string_view action) {
    return "out=; in=; prev=\n"
           "for a in \"$@\"; do\n"
           "  [ \"$prev\" = --outdir ] && out=$a\n"
           "  case $a in -env:UserInstallation=*) echo \"$a\" >> '" +
           folder.File("log") +
           "';; esac\n"
           "  prev=$a; in=$a\n"
           "done\n"
           "echo \"$PWD\" >> '" +
           folder.File("log") + "'\necho \"$in\" >> '" + folder.File("log") + "'\n" + std::string(action);
}

struct FakeRun {
    ScratchFolder folder;
    OfficeConversion conversion;
    OfficeStatus status;

    FakeRun(std::string_view action, std::chrono::milliseconds timeout = 10s) {
        WriteFakeProgram(folder / "soffice", FakeOffice(folder, action));
        WriteFileBytes(folder / "letter.rtf", RTFDocumentBytes("Dear reader"));
        conversion.program = folder / "soffice";
        conversion.timeout = timeout;
        status = conversion.Convert(folder / "letter.rtf", "html");
    }
};

} // namespace

TEST(OfficeConversion, RunsInAPrivateFolderWithItsOwnProfileAndRemovesItAfterwards) {
    fs::path work;
    {
        FakeRun run("cp \"$in\" \"$out/document.html\"");
        ASSERT_EQ(run.status, OfficeStatus::Converted);
        work = run.conversion.WorkFolder();
        EXPECT_EQ(run.conversion.OutputPath(), work / "out" / "document.html");
        EXPECT_EQ(ReadFileBytes(run.conversion.OutputPath()), RTFDocumentBytes("Dear reader"));
        EXPECT_EQ(ReadFileBytes(run.folder / "log"), "-env:UserInstallation=file://" +
                                                         (work / "profile").string() + "\n" + work.string() +
                                                         "\n" + (work / "document.rtf").string() + "\n");
        EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
        // The source is only read.
        EXPECT_EQ(ReadFileBytes(run.folder / "letter.rtf"), RTFDocumentBytes("Dear reader"));
    }
    EXPECT_FALSE(fs::exists(work));
}

// LibreOffice starts without CAIRO_DEBUG_PDF, which is this process's alone: with it, the PDFs it writes
// through cairo would come out uncompressed.
TEST(OfficeConversion, TheOfficeProgramStartsWithoutTheProcessOnlyVariables) {
    const ScopedEnvironment debug("CAIRO_DEBUG_PDF", "1");
    ScratchFolder notes;
    FakeRun run("env > '" + notes.File("environment") + "'\ncp \"$in\" \"$out/document.html\"");
    ASSERT_EQ(run.status, OfficeStatus::Converted);
    const std::string environment = "\n" + ReadFileBytes(notes / "environment");
    EXPECT_NE(environment.find("\nPATH="), std::string::npos) << environment;
    EXPECT_EQ(environment.find("\nCAIRO_DEBUG_PDF="), std::string::npos) << environment;
}

TEST(OfficeConversion, FailuresAreToldApartAndLeaveNothingBehind) {
    struct Case {
        const char *action;
        OfficeStatus status;
    } cases[] = {
        {"exit 0", OfficeStatus::Failed},
        {"echo x > \"$out/document.html\"; exit 1", OfficeStatus::Failed},
        {"echo x > \"$out/document.html\"; kill -SEGV $$", OfficeStatus::Failed},
        {"sleep 60 & echo $! > \"$out/../../helper\"; sleep 60", OfficeStatus::TimedOut},
    };
    for (const Case &c : cases) {
        fs::path work;
        {
            FakeRun run(c.action, 500ms);
            EXPECT_EQ(run.status, c.status) << c.action;
            EXPECT_TRUE(run.conversion.OutputPath().empty()) << c.action;
            work = run.conversion.WorkFolder();
            EXPECT_TRUE(fs::exists(work / "profile")) << c.action;
        }
        EXPECT_FALSE(fs::exists(work)) << c.action;
    }
}

TEST(OfficeConversion, AMissingProgramIsToldAsSuch) {
    ScratchFolder folder;
    WriteFileBytes(folder / "letter.rtf", RTFDocumentBytes("Dear reader"));
    OfficeConversion conversion;
    conversion.program = folder / "soffice";
    EXPECT_EQ(conversion.Convert(folder / "letter.rtf", "html"), OfficeStatus::ProgramMissing);
    EXPECT_TRUE(conversion.WorkFolder().empty());
}

TEST(OfficeConversion, AMissingSourceFails) {
    FakeRun run("exit 0");
    EXPECT_EQ(run.conversion.Convert(run.folder / "absent.rtf", "html"), OfficeStatus::Failed);
    EXPECT_FALSE(fs::exists(run.folder / "log") &&
                 ReadFileBytes(run.folder / "log").find("absent") != std::string::npos);
}

TEST(OfficeConversion, CancellationStopsLibreOffice) {
    ScratchFolder folder;
    WriteFakeProgram(folder / "soffice", "sleep 60");
    WriteFileBytes(folder / "letter.rtf", RTFDocumentBytes("Dear reader"));
    OfficeConversion conversion;
    conversion.program = folder / "soffice";
    int polls = 0;
    conversion.isCancelled = [&] { return ++polls > 3; };
    EXPECT_EQ(conversion.Convert(folder / "letter.rtf", "html"), OfficeStatus::Cancelled);
}

TEST(OfficeConversion, LibreOfficeTurnsRTFIntoHTML) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a letter; rm -rf.rtf", RTFDocumentBytes("Grüße aus Köln\nΚαλημέρα κόσμε\n"));
    OfficeConversion conversion;
    ASSERT_EQ(conversion.Convert(folder / "a letter; rm -rf.rtf", "html"), OfficeStatus::Converted);
    const std::string html = ReadFileBytes(conversion.OutputPath());
    EXPECT_NE(html.find("<html"), std::string::npos) << html;
    EXPECT_NE(html.find("Köln"), std::string::npos) << html;
}
