// The move-to-server sheet reached as a person reaches it: the built program
// under a virtual display with a stored server and a local project, the
// project's popover opened in the sidebar with a right click, "Move to
// Server…" clicked, and the sheet closed again with Escape. Pictured light
// and, after a restart, dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Host/HostRecordFile.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class MoveToServerEndToEnd : public test::EndToEndFixture {
protected:
    // The server "Lab" (its ssh port refuses at once) beside the local project "shop".
    void seedHostAndProject()
    {
        seedProject(QStringLiteral("shop"));
        HostRecord lab {QStringLiteral("lab"), QStringLiteral("Lab"), QStringLiteral("127.0.0.1"), QStringLiteral("dev")};
        lab.sshPort = 1;
        ASSERT_FALSE(HostRecordFile::save(home.filePath(QStringLiteral(".local/share/Mirovanti/hosts.json")), {lab}));
    }

    // Right-clicks the project's row until its popover lists the move, clicks it and waits for the sheet.
    void openTheSheetFromTheSidebar()
    {
        const QString title = QStringLiteral("Move \u201Cshop\u201D to Server");
        bool opened = false;
        for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
            QString row;
            ASSERT_TRUE(test::waitUntil([&] { return (row = note(QStringLiteral("sidebarProject.shop"))).contains(u','); }))
                << contextLog().toStdString();
            focusWindow();
            tool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, row.section(u',', 0, 0),
                  row.section(u',', 1, 1), QStringLiteral("click"), QStringLiteral("3")});
            QString entry;
            if (!test::waitUntil([&] { return (entry = note(QStringLiteral("sidebarMenu.moveToServer"))).contains(u','); },
                                 10000))
                continue;
            click(entry);
            opened = test::waitUntil([&] { return note(QStringLiteral("sheet")) == title; }, 20000);
        }
        ASSERT_TRUE(opened) << contextLog().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("moveToServer")) == title + QStringLiteral(" | Lab"); }))
            << contextLog().toStdString();
    }

    void closeWithEscape()
    {
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("none"); }, 20000))
            << contextLog().toStdString();
    }
};

} // namespace

TEST_F(MoveToServerEndToEnd, TheSidebarsMoveToServerOpensTheSheetAndEscapeClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(seedHostAndProject());
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 60000))
        << contextLog().toStdString();

    ASSERT_NO_FATAL_FAILURE(openTheSheetFromTheSidebar());
    // The folder is counted and the suggestion made without a connection.
    saveWindowPicture(QStringLiteral("e2e-move-to-server-light"));
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    // Opened again, it comes fresh: the store let go of the project when it closed.
    ASSERT_NO_FATAL_FAILURE(openTheSheetFromTheSidebar());
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());

    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openTheSheetFromTheSidebar());
    saveWindowPicture(QStringLiteral("e2e-move-to-server-dark"));
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
}
