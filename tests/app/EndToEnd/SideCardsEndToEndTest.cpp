// The editor and changes cards beside the conversation, in the built
// program, reached and used as a person does, on a project that is a git
// repository with one edited file.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDateTime>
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

    // A project in a merge stopped on a conflict in plan.md, with notes.txt edited: the Changes card in
    // one appearance, at the default and at the least window.
    void pictureTheChangesCardInAMerge(const QString& appearance)
    {
        seedProject(QStringLiteral("cards"));
        writeFile(QStringLiteral("plan.md"), "plan\n");
        writeFile(QStringLiteral("notes.txt"), "first\n");
        git(projectFile({}), {"init", "--quiet", "-b", "main"});
        git(projectFile({}), {"add", "."});
        git(projectFile({}), {"commit", "--quiet", "-m", "base"});
        git(projectFile({}), {"checkout", "--quiet", "-b", "side"});
        writeFile(QStringLiteral("plan.md"), "plan from side\n");
        git(projectFile({}), {"commit", "--quiet", "-am", "side"});
        git(projectFile({}), {"checkout", "--quiet", "main"});
        writeFile(QStringLiteral("plan.md"), "plan from main\n");
        git(projectFile({}), {"commit", "--quiet", "-am", "main"});
        git(projectFile({}), {"merge", "side"}, false); // stops on the conflict in plan.md
        writeFile(QStringLiteral("notes.txt"), "first, edited\n");
        skipEngineSetup();
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(noteBecomes(QStringLiteral("project"), QStringLiteral("cards")));
        ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Changes")));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.changes"), [&] {
            return note(QStringLiteral("changesCard")) == QStringLiteral("Changes: notes.txt, plan.md");
        })) << contextLog().toStdString();
        EXPECT_TRUE(noteBecomes(QStringLiteral("changesCardOperation"), QStringLiteral("A merge is in progress in this folder.")));
        const QString name = QStringLiteral("end-to-end-changes-card-merge-");
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + QStringLiteral("wide-") + appearance));
        // At the default window the cards are tiles: the Changes tile opens its card over the chat.
        tool({QStringLiteral("windowsize"), window, QStringLiteral("1280"), QStringLiteral("820")});
        ASSERT_TRUE(noteBecomes(QStringLiteral("changesCardShown"), QStringLiteral("no")));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.changes"),
                                    [&] { return note(QStringLiteral("changesCardShown")) == QLatin1String("yes"); }))
            << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + QStringLiteral("default-") + appearance, QSize(1280, 820)));
        // The same at the least window.
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(noteBecomes(QStringLiteral("changesCardShown"), QStringLiteral("no")));
        tool({QStringLiteral("windowsize"), window, QStringLiteral("860"), QStringLiteral("539")});
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.changes"),
                                    [&] { return note(QStringLiteral("changesCardShown")) == QLatin1String("yes"); }))
            << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + QStringLiteral("least-") + appearance, QSize(860, 539)));
    }

    // The Editor card with unsaved edits to a file changed on disk, its conflict banner on a row of its
    // own: docked beside the conversation, then in the sheet at the default and at the least window, and
    // the least window's strips with the conversation between them.
    void pictureTheEditorCardInAConflict(const QString& appearance)
    {
        ASSERT_FALSE(startDesktopKeyring().isEmpty());
        seedProject(QStringLiteral("cards"));
        writeFile(QStringLiteral("notes.txt"), "first\n");
        skipEngineSetup();
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(noteBecomes(QStringLiteral("project"), QStringLiteral("cards")));
        ASSERT_TRUE(openInTheEditorCard(QStringLiteral("note"), QStringLiteral("notes.txt")));
        ASSERT_FALSE(clickPlace(QStringLiteral("place.editorCardText")).isEmpty());
        type(QStringLiteral("mine "));
        ASSERT_TRUE(noteBecomes(QStringLiteral("editorCard"), QStringLiteral("notes.txt · unsaved")));
        writeFile(QStringLiteral("notes.txt"), "changed on disk\n");
        QFile stamp(projectFile(QStringLiteral("notes.txt")));
        ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamp.setFileTime(QDateTime::currentDateTimeUtc().addSecs(30), QFileDevice::FileModificationTime));
        stamp.close();
        ASSERT_TRUE(noteBecomes(QStringLiteral("editorConflict"), QStringLiteral("shown")));
        const QString name = QStringLiteral("end-to-end-editor-card-conflict-");
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + QStringLiteral("wide-") + appearance));
        for (const QSize size : {QSize(1200, 800), QSize(860, 539)}) {
            const QString which = size.width() == 1200 ? QStringLiteral("default-") : QStringLiteral("least-");
            tool({QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height())});
            ASSERT_TRUE(noteBecomes(QStringLiteral("sessionPane"), QStringLiteral("strips")));
            ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + which + QStringLiteral("strips-") + appearance, size));
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.editor"),
                                        [&] { return note(QStringLiteral("sessionSheet")) == QLatin1String("editor"); }))
                << contextLog().toStdString();
            ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + which + appearance, size));
            keys(QStringLiteral("Escape"));
            ASSERT_TRUE(noteBecomes(QStringLiteral("sessionSheet"), QStringLiteral("none")));
        }
    }
};

} // namespace

TEST_F(SideCardsEndToEnd, TheEditorCardOpensTypesAndSavesAFileAndTheChangesCardListsTheEditedFiles)
{
    seedProject(QStringLiteral("cards"));
    writeFile(QStringLiteral("notes.txt"), "first\n");
    writeFile(QStringLiteral("plan.md"), "plan\n");
    git(projectFile({}), {"init", "--quiet", "-b", "main"});
    git(projectFile({}), {"add", "."});
    git(projectFile({}), {"commit", "--quiet", "-m", "base"});
    writeFile(QStringLiteral("plan.md"), "plan, edited\n");
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(noteBecomes(QStringLiteral("project"), QStringLiteral("cards")));

    // Wide enough for the cards' columns beside the chat; the Editor card there, nothing open yet; "Open a
    // file", part of the name, Return: its text in the card.
    ASSERT_TRUE(openInTheEditorCard(QStringLiteral("note"), QStringLiteral("notes.txt")));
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

TEST_F(SideCardsEndToEnd, PicturesOfTheChangesCardInAConflictedMergeLight)
{
    pictureTheChangesCardInAMerge(QStringLiteral("light"));
}

TEST_F(SideCardsEndToEnd, PicturesOfTheChangesCardInAConflictedMergeDark)
{
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    pictureTheChangesCardInAMerge(QStringLiteral("dark"));
}

TEST_F(SideCardsEndToEnd, PicturesOfTheEditorCardInAConflictLight)
{
    pictureTheEditorCardInAConflict(QStringLiteral("light"));
}

TEST_F(SideCardsEndToEnd, PicturesOfTheEditorCardInAConflictDark)
{
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    pictureTheEditorCardInAConflict(QStringLiteral("dark"));
}
