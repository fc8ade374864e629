// The editor and changes cards beside the conversation, in the built
// program, reached and used as a person does, on a project that is a git
// repository with one edited file.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class SideCardsEndToEnd : public test::EndToEndFixture {
protected:
    QString projectFile(const QString& relative) const
    {
        return home.filePath(QStringLiteral("Developer/cards/") + relative);
    }

    void writeFile(const QString& relative, const QByteArray& bytes)
    {
        QFile file(projectFile(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void git(const QStringList& arguments)
    {
        QProcess run;
        run.setWorkingDirectory(projectFile({}));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test"));
        environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("t@example.com"));
        environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test"));
        environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("t@example.com"));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("/usr/bin/git"), arguments);
        ASSERT_TRUE(run.waitForFinished(30000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }

    ::testing::AssertionResult noteBecomes(const QString& key, const QString& value, int guardMs = 20000)
    {
        if (test::waitUntil([&] { return note(key) == value; }, guardMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\", not \"" << value.toStdString() << "\"; notes:\n"
                                             << contextLog().toStdString();
    }
};

} // namespace

TEST_F(SideCardsEndToEnd, TheEditorCardOpensTypesAndSavesAFileAndTheChangesCardListsTheEditedFiles)
{
    seedProject(QStringLiteral("cards"));
    writeFile(QStringLiteral("notes.txt"), "first\n");
    writeFile(QStringLiteral("plan.md"), "plan\n");
    git({"init", "--quiet", "-b", "main"});
    git({"add", "."});
    git({"commit", "--quiet", "-m", "base"});
    writeFile(QStringLiteral("plan.md"), "plan, edited\n");
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(noteBecomes(QStringLiteral("project"), QStringLiteral("cards")));

    // Wide enough for the cards' columns beside the chat; the Editor card there: nothing open yet.
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.editor"),
                                [&] { return note(QStringLiteral("editorCard")) == QStringLiteral("No file open"); }))
        << contextLog().toStdString();

    // "Open a file", part of the name, Return: its text in the card.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.editorCard.openFile"),
                                [&] { return note(QStringLiteral("quickOpen")) == QStringLiteral("shown"); }))
        << contextLog().toStdString();
    type(QStringLiteral("note"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCard"), QStringLiteral("notes.txt · saved")));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCardText"), QStringLiteral("first\\n")));

    // Typed into, Ctrl+S: on disk.
    ASSERT_FALSE(clickPlace(QStringLiteral("place.editorCardText")).isEmpty());
    type(QStringLiteral("typed"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCard"), QStringLiteral("notes.txt · unsaved")));
    keys(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(noteBecomes(QStringLiteral("editorCard"), QStringLiteral("notes.txt · saved")));
    QFile saved(projectFile(QStringLiteral("notes.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("first\ntyped"));

    // The Changes card, on its Changes tab, lists both edited files.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.changes"), [&] {
        return note(QStringLiteral("changesCard")) == QStringLiteral("Changes: notes.txt, plan.md");
    })) << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("end-to-end-side-cards"));
}
