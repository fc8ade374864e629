// The editor of the built program, reached and used as a person does: its
// view from the keyboard, a file from the tree, typing and saving, a change
// made on disk by another program, and quick open.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>

using namespace mirovanti;

namespace {

class EditorEndToEnd : public test::EndToEndFixture {
protected:
    QString projectFile(const QString& relative) const
    {
        return home.filePath(QStringLiteral("Developer/editing/") + relative);
    }

    void writeProjectFile(const QString& relative, const QByteArray& bytes, int secondsAhead = 0)
    {
        const QString path = projectFile(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        ASSERT_TRUE(file.flush());
        if (secondsAhead)
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsAhead),
                                         QFileDevice::FileModificationTime));
    }

    QByteArray projectFileBytes(const QString& relative) const
    {
        QFile file(projectFile(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(EditorEndToEnd, AFileIsOpenedFromTheTreeTypedIntoSavedFollowedOnDiskAndFoundByQuickOpen)
{
    seedProject(QStringLiteral("editing"));
    writeProjectFile(QStringLiteral("notes.txt"), "first\n");
    writeProjectFile(QStringLiteral("src/app/store.ts"), "export {};\n");
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(noteBecomes(QStringLiteral("project"), QStringLiteral("editing")));

    // The View menu's Editor (Ctrl+Shift+E): the pane, with nothing open yet.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editor"), QStringLiteral("No file open")));

    // A click on the file in the tree opens it.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.editorTree.notes.txt"),
                                [&] { return note(QStringLiteral("editor")) == QStringLiteral("notes.txt · saved"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorText"), QStringLiteral("first\\n")));

    // Into the text (a click below the last line puts the caret at its end), typed, saved.
    ASSERT_FALSE(clickPlace(QStringLiteral("place.editorText")).isEmpty());
    type(QStringLiteral("typed"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editor"), QStringLiteral("notes.txt · unsaved")));
    keys(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editor"), QStringLiteral("notes.txt · saved")));
    EXPECT_EQ(projectFileBytes(QStringLiteral("notes.txt")), QByteArray("first\ntyped"));

    // Rewritten by another program: the clean buffer follows at the next check.
    QElapsedTimer followed;
    followed.start();
    writeProjectFile(QStringLiteral("notes.txt"), "rewritten\n", 5);
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorText"), QStringLiteral("rewritten\\n"), 60000));
    // The check runs every 2 s; on a machine busy with other builds it may come late.
    RecordProperty("followedAfterMs", int(followed.elapsed()));
    std::cout << "the buffer followed the file after " << followed.elapsed() << " ms\n";
    EXPECT_EQ(note(QStringLiteral("editor")), QStringLiteral("notes.txt · saved"));

    // Quick open finds the file by a few of its letters and opens it in the pane.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+o"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("quickOpen"), QStringLiteral("shown")));
    type(QStringLiteral("sapst"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editor"), QStringLiteral("src/app/store.ts · saved")));
    ASSERT_TRUE(noteBecomes(QStringLiteral("quickOpen"), QStringLiteral("none")));
    saveWindowPicture(QStringLiteral("end-to-end-editor"));
}

TEST_F(EditorEndToEnd, AFileFromQuickOpenInTheEditorPanelTakesTheKeysAtOnce)
{
    seedProject(QStringLiteral("editing"));
    writeProjectFile(QStringLiteral("notes.txt"), "first\n");
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(noteBecomes(QStringLiteral("project"), QStringLiteral("editing")));

    // The Editor panel beside the conversation, "Open a file", a name, Return.
    ASSERT_TRUE(openInTheEditorCard(QStringLiteral("notes"), QStringLiteral("notes.txt")));
    ASSERT_TRUE(noteBecomes(QStringLiteral("quickOpen"), QStringLiteral("none")));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCardText"), QStringLiteral("first\\n")));

    // No click into the text: the keys land there, the caret at its start.
    type(QStringLiteral("x"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCard"), QStringLiteral("notes.txt · unsaved")));
    keys(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCard"), QStringLiteral("notes.txt · saved")));
    EXPECT_EQ(projectFileBytes(QStringLiteral("notes.txt")), QByteArray("xfirst\n"));
}
