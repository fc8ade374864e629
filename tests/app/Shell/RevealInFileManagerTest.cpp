// "Show in File Manager" with no file manager on the session bus: the folder
// itself opens (the folder holding a file, for a file), and when nothing
// opens it either an alert says so.
#include "app/System/AppActions.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class RevealInFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(bin.path()).mkpath(QStringLiteral("project")));
        QFile file(bin.filePath(QStringLiteral("project/notes.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        m_path = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        qunsetenv("REVEAL_OUT");
        qunsetenv("REVEAL_CODE");
    }

    // A stand-in for xdg-open that notes its argument and exits with the code given.
    void installOpener(int code)
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$REVEAL_OUT\"\nexit \"$REVEAL_CODE\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8());
        qputenv("REVEAL_OUT", bin.filePath(QStringLiteral("opened")).toUtf8());
        qputenv("REVEAL_CODE", QByteArray::number(code));
    }

    QString opened() const
    {
        QFile file(bin.filePath(QStringLiteral("opened")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits for the alert, closes it and gives its texts.
    QString unansweredAlert()
    {
        QMessageBox* alert = nullptr;
        if (!test::waitUntil([&] { return (alert = test::visibleAlert()) != nullptr; }))
            return {};
        const QString texts = alert->text() + u'\n' + alert->informativeText();
        alert->close();
        return texts;
    }

    QTemporaryDir bin;
    QByteArray m_path;
};

} // namespace

TEST_F(RevealInFileManagerTest, TheProjectsOwnFolderOpensAndAFilesFolderForAFile)
{
    installOpener(0);
    const QString project = bin.filePath(QStringLiteral("project"));
    AppActions::revealInFileManager(project);
    ASSERT_TRUE(test::waitUntil([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), project) << "the project's folder, not the one holding it";

    QFile::remove(bin.filePath(QStringLiteral("opened")));
    AppActions::revealInFileManager(project + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(test::waitUntil([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), project);
}

TEST_F(RevealInFileManagerTest, WhenNothingOpensTheFolderAnAlertSaysSo)
{
    const QString project = bin.filePath(QStringLiteral("project"));
    const QString said = QStringLiteral("No file manager answered\n“%1” couldn’t be shown.").arg(project);
    // xdg-open finds no program for folders.
    installOpener(3);
    AppActions::revealInFileManager(project);
    EXPECT_EQ(unansweredAlert(), said);
    // No xdg-open at all.
    QFile::remove(bin.filePath(QStringLiteral("xdg-open")));
    AppActions::revealInFileManager(project);
    EXPECT_EQ(unansweredAlert(), said);
}
