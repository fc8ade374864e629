/*
 * Checks the rules that decide which cleanups may go ahead, without carrying any of them out. At
 * the bottom lies isProtected, which judges a path against a given home folder;
 * touchesProtectedPath applies it to what an action would trash. Above that, validate accepts an
 * action silently or throws a refusal with a sentence for the user. The texts from summary and
 * commandLine are pinned as well, since they show a person what an action will do. Most tests are
 * tables of cases, and the home folder is always passed in, so no test here changes the
 * environment.
 */
#include "core/Storage/CleanupAction.h"
#include "core/Storage/StorageCatalog.h"
#include "core/Storage/StorageCleanup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace mirovanti;

namespace {

const QString annHome = QStringLiteral("/home/ann");

// An empty result means that validate accepted the action. By default the real installation check
// is used, so what is on the disk can matter once a command has passed the other rules; pass a
// function of your own to rule that out.
QString refusalOf(const CleanupAction& action, const QString& home = annHome,
    const std::function<bool(const QString&)>& isExecutable = StorageCleanup::isInstalled)
{
    try {
        StorageCleanup::validate(action, home, isExecutable);
    } catch (const StorageCleanupError& error) {
        EXPECT_EQ(error.kind(), StorageCleanupError::Kind::refused);
        return error.message();
    }
    return {};
}

CleanupAction storageCommand(const QString& executable, const QStringList& arguments)
{
    return CleanupAction::command(executable, arguments, QStringLiteral("Clean"));
}

} // namespace

TEST(StorageCatalog, ProtectsTheSystemTheHomeFolderAndTheKeys)
{
    // Some entries are protected themselves while things inside them are free: /tmp and ~/.cache
    // are listed here, /tmp/x and ~/.cache/pip below. Relative and empty paths count as protected.
    // Paths are tidied before they are judged, so "/home/ann/" is the home itself and
    // "~/Documents/../.ssh" is the key folder.
    const QString protectedPaths[] = {
        QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("~"), QStringLiteral("~/.config"),
        QStringLiteral("~/.cache"), QStringLiteral("~/.ssh/id_ed25519"), QStringLiteral("/etc/passwd"),
        QStringLiteral("/var/tmp/x"), QStringLiteral("/usr/bin/git"),
        QStringLiteral("~/.local/share/keyrings/login.keyring"), QStringLiteral("rel/x"),
        QStringLiteral("~/Documents/../.ssh"), QStringLiteral("/home/ann/"), QStringLiteral(""),
        QStringLiteral("/tmp"), QStringLiteral("/proc/self"),
    };
    for (const QString& path : protectedPaths)
        EXPECT_TRUE(StorageCatalog::isProtected(path, annHome)) << path.toStdString();
    // /usr/local is free although /usr is not. /home/ann2/x shares its first letters with the home
    // but is no part of it, so a comparison has to stop at a slash and not at a mere text prefix.
    const QString freePaths[] = {
        QStringLiteral("/usr/local/lib/x"), QStringLiteral("~/Documents"), QStringLiteral("~/.cache/pip"),
        QStringLiteral("~/.local/share/Trash/files/x"), QStringLiteral("/tmp/x"), QStringLiteral("/home/ann2/x"),
    };
    for (const QString& path : freePaths)
        EXPECT_FALSE(StorageCatalog::isProtected(path, annHome)) << path.toStdString();
}

TEST(StorageCatalog, AParentLinkIntoAProtectedTreeIsFollowed)
{
    QTemporaryDir home;
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), home.filePath(QStringLiteral("link"))));
    // By its text this path is an ordinary one in the home; only following the link turns it into
    // /etc/passwd.
    EXPECT_TRUE(StorageCatalog::isProtected(QStringLiteral("~/link/passwd"), home.path()));
    // Nothing exists below the link under this name, so the part that does exist has to be
    // resolved and the rest added: the result is /etc/not/yet/there.
    EXPECT_TRUE(StorageCatalog::isProtected(QStringLiteral("~/link/not/yet/there"), home.path()));
    EXPECT_FALSE(StorageCatalog::isProtected(QStringLiteral("~/elsewhere/passwd"), home.path()));
}

TEST(StorageCatalog, WhatLiesInTheHomeFollowsTheHomesRulesWhereverTheHomeIs)
{
    // A home reached through a linked folder whose target lies under /var.
    QTemporaryDir target(QStringLiteral("/var/tmp/mirovanti-home-XXXXXX"));
    QTemporaryDir linkFolder;
    ASSERT_TRUE(target.isValid() && linkFolder.isValid());
    // These folders and the link have to be real, because links are followed on the disk. The
    // other two homes in the table are used only as text.
    ASSERT_TRUE(QDir().mkpath(target.filePath(QStringLiteral("home/ann/.cache/pip"))));
    ASSERT_TRUE(QDir().mkpath(target.filePath(QStringLiteral("home/ann/.ssh"))));
    ASSERT_TRUE(QFile::link(target.filePath(QStringLiteral("home")), linkFolder.filePath(QStringLiteral("home"))));
    // Resolves to home/ann in the folder under /var/tmp, so a rule that looked only at the
    // resolved path would protect everything in this home.
    const QString linkedHome = linkFolder.filePath(QStringLiteral("home/ann"));

    struct Case {
        QString home;
        QString path;
        bool isProtected;
    };
    const QString varHome = QStringLiteral("/var/home/ann");
    // Each home gets the same core questions: the pip cache is free, while the home itself, .cache
    // and .ssh are protected. For the home under /var the exception ends at its own border:
    // /var/home above it and bob's folder beside it stay protected, and "/var/home/ann/../bob"
    // does not slip through because the dots are resolved first. For the linked home a path that
    // does not exist yet is free as well.
    const Case cases[] = {
        { annHome, QStringLiteral("~/.cache/pip"), false },
        { annHome, QStringLiteral("~/Documents/a.txt"), false },
        { annHome, QStringLiteral("~"), true },
        { annHome, QStringLiteral("~/.cache"), true },
        { annHome, QStringLiteral("~/.ssh/id_ed25519"), true },
        { annHome, QStringLiteral("/var/lib/dpkg"), true },
        { varHome, QStringLiteral("~/.cache/pip"), false },
        { varHome, QStringLiteral("/var/home/ann/node_modules"), false },
        { varHome, QStringLiteral("~/Documents/a.txt"), false },
        { varHome, QStringLiteral("~"), true },
        { varHome, QStringLiteral("~/.cache"), true },
        { varHome, QStringLiteral("~/.ssh/id_ed25519"), true },
        { varHome, QStringLiteral("~/.local/share/keyrings/login.keyring"), true },
        { varHome, QStringLiteral("/var/home"), true },
        { varHome, QStringLiteral("/var/home/bob/x"), true },
        { varHome, QStringLiteral("/var/lib/dpkg"), true },
        { varHome, QStringLiteral("/var/home/ann/../bob"), true },
        { linkedHome, QStringLiteral("~/.cache/pip"), false },
        { linkedHome, QStringLiteral("~/.cache/pip/not/yet/there"), false },
        { linkedHome, QStringLiteral("~"), true },
        { linkedHome, QStringLiteral("~/.cache"), true },
        { linkedHome, QStringLiteral("~/.ssh/id_ed25519"), true },
        { linkedHome, QStringLiteral("/var/lib/dpkg"), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StorageCatalog::isProtected(c.path, c.home), c.isProtected)
            << c.home.toStdString() << " " << c.path.toStdString();
}

TEST(CleanupAction, SummaryAndCommandLineShowEveryValueOnItsOwnLine)
{
    // The home is shortened to ~ only in front of something inside it. The home folder itself and
    // /home/ann2/x are shown in full, as the third check expects.
    EXPECT_EQ(CleanupAction::moveToTrash({ QStringLiteral("/home/ann/a") }).summary(annHome),
              QStringLiteral("Move 1 item to the Trash:\n  ~/a\nThe space comes back when the Trash is emptied."));
    // With no paths the list is empty, but its line remains, hence the two line breaks in a row.
    EXPECT_EQ(CleanupAction::moveToTrash({}).summary(annHome),
              QStringLiteral("Move 0 items to the Trash:\n\nThe space comes back when the Trash is emptied."));
    EXPECT_EQ(CleanupAction::moveToTrash({ QStringLiteral("/home/ann2/x"), QStringLiteral("/home/ann") }).summary(annHome),
              QStringLiteral("Move 2 items to the Trash:\n  /home/ann2/x\n  /home/ann\n"
                             "The space comes back when the Trash is emptied."));

    struct Case {
        QString argument;
        QString shown;
    };
    // A plain word is shown bare; spaces, quotes and control characters put it in single quotes.
    // Control characters become visible escapes, so "a\nRuns: x" cannot start a line that looks
    // like a second command. A single quote inside closes the quoting, adds an escaped quote and
    // opens it again: it's becomes 'it'\''s'.
    const Case cases[] = {
        { QStringLiteral("Application Support"), QStringLiteral("'Application Support'") },
        { QStringLiteral("a\nRuns: x"), QStringLiteral("'a\\nRuns: x'") },
        { QStringLiteral("it's"), QStringLiteral("'it'\\''s'") },
        { QStringLiteral("tab\there"), QStringLiteral("'tab\\there'") },
        { QStringLiteral("bell\x07"), QStringLiteral("'bell\\x07'") },
        { QStringLiteral("plain"), QStringLiteral("plain") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(storageCommand(QStringLiteral("/usr/bin/x"), { c.argument }).commandLine(),
                  QStringLiteral("/usr/bin/x ") + c.shown);
    // The executable follows the same quoting rules as its arguments.
    EXPECT_EQ(storageCommand(QStringLiteral("/opt/my tools/x"), {}).commandLine(), QStringLiteral("'/opt/my tools/x'"));
    // Paths in a summary are quoted in the same way, after the home has been shortened, so the ~
    // ends up inside the quotes.
    EXPECT_EQ(CleanupAction::moveToTrash({ QStringLiteral("/home/ann/a\nb") }).summary(annHome),
              QStringLiteral("Move 1 item to the Trash:\n  '~/a\\nb'\nThe space comes back when the Trash is emptied."));
    // Trashing runs no command, and that is told by an absent value and not by an empty text.
    EXPECT_EQ(CleanupAction::moveToTrash({}).commandLine(), std::nullopt);

    // The inner sequence leaves no trace in the summary: its step follows the first after one
    // blank line, just as if it stood in the outer one. A command shows its description and then
    // the line with "Runs:".
    const CleanupAction sequence = CleanupAction::sequence({
        CleanupAction::moveToTrash({ QStringLiteral("/home/ann/a") }),
        CleanupAction::sequence({ CleanupAction::command(
            QStringLiteral("/usr/bin/xcrun"), { QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable") },
            QStringLiteral("Unavailable simulators")) }),
    });
    EXPECT_EQ(sequence.summary(annHome),
              QStringLiteral("Move 1 item to the Trash:\n  ~/a\nThe space comes back when the Trash is emptied.\n\n"
                             "Unavailable simulators\nRuns: /usr/bin/xcrun simctl delete unavailable"));
    EXPECT_EQ(CleanupAction::sequence({}).summary(annHome), QString());
}

TEST(CleanupAction, TouchesAProtectedPathOnlyThroughTheTrash)
{
    // Arguments of a command are not looked at here, even when they name a protected folder;
    // whether a command may run is for validate to decide.
    EXPECT_FALSE(storageCommand(QStringLiteral("/usr/bin/x"), { QStringLiteral("/usr") }).touchesProtectedPath(annHome));
    // One protected path in any step is enough for the whole sequence, even after a harmless first
    // step.
    EXPECT_TRUE(CleanupAction::sequence({ CleanupAction::moveToTrash({ QStringLiteral("/tmp/x") }),
                                          CleanupAction::moveToTrash({ QStringLiteral("~/.ssh") }) })
                    .touchesProtectedPath(annHome));
    EXPECT_FALSE(CleanupAction::moveToTrash({ QStringLiteral("/tmp/x") }).touchesProtectedPath(annHome));
}

TEST(StorageCleanup, ValidateRefusesWithTheSentenceThePersonReads)
{
    struct Case {
        CleanupAction action;
        QString refusal;
    };
    // Shared by the refusals of commands that are not on the list, and of listed tools called with
    // other arguments, such as docker with rm.
    const QString onlyCleanup = QStringLiteral(": Storage runs only a tool's own cleanup command.");
    // A protected path is refused wherever it stands, even two sequences deep, and the sentence
    // names that path alone. A relative executable is refused for its form before its name
    // matters. Programs such as rm and shred get the sentence about the Trash; the one for rm is
    // found at the end of a path with dots, yet the message repeats the path as given. The tmutil
    // date is one digit short, 09265 for 092653, which makes it an unaccepted argument. Empty
    // actions are refused too, with a sentence for each kind.
    const Case cases[] = {
        { CleanupAction::moveToTrash({}), QStringLiteral("Nothing to move to the Trash.") },
        { CleanupAction::moveToTrash({ QStringLiteral("/tmp/x"), QStringLiteral("/home/ann/.ssh"), QStringLiteral("/tmp/y") }),
          QStringLiteral("~/.ssh is protected; Mirovanti never moves it to the Trash.") },
        { CleanupAction::moveToTrash({ QStringLiteral("rel/x") }),
          QStringLiteral("rel/x is protected; Mirovanti never moves it to the Trash.") },
        { storageCommand(QStringLiteral("xcrun"), {}),
          QStringLiteral("Refused to run xcrun: the executable must be an absolute path.") },
        { storageCommand(QStringLiteral("/usr/bin/../../bin/rm"), { QStringLiteral("x") }),
          QStringLiteral("Refused to run /usr/bin/../../bin/rm: Storage moves files to the Trash instead of deleting them.") },
        { storageCommand(QStringLiteral("/usr/bin/shred"), {}),
          QStringLiteral("Refused to run /usr/bin/shred: Storage moves files to the Trash instead of deleting them.") },
        { storageCommand(QStringLiteral("/usr/bin/env"), { QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("~") }),
          QStringLiteral("Refused to run /usr/bin/env") + onlyCleanup },
        { storageCommand(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("x") }),
          QStringLiteral("Refused to run /bin/sh") + onlyCleanup },
        { storageCommand(QStringLiteral("/usr/bin/find"), { QStringLiteral("~"), QStringLiteral("-delete") }),
          QStringLiteral("Refused to run /usr/bin/find") + onlyCleanup },
        { storageCommand(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QStringLiteral("x") }),
          QStringLiteral("Refused to run /usr/bin/python3") + onlyCleanup },
        { storageCommand(QStringLiteral("/bin/busybox"), { QStringLiteral("rm"), QStringLiteral("x") }),
          QStringLiteral("Refused to run /bin/busybox") + onlyCleanup },
        { storageCommand(QStringLiteral("/usr/bin/docker"), { QStringLiteral("rm"), QStringLiteral("-f"), QStringLiteral("x") }),
          QStringLiteral("Refused to run /usr/bin/docker") + onlyCleanup },
        { storageCommand(QStringLiteral("/usr/bin/tmutil"),
                         { QStringLiteral("deletelocalsnapshots"), QStringLiteral("2025-03-14-09265") }),
          QStringLiteral("Refused to run /usr/bin/tmutil") + onlyCleanup },
        { storageCommand(QStringLiteral("/my tools/sudo"), {}),
          QStringLiteral("Refused to run '/my tools/sudo'") + onlyCleanup },
        { CleanupAction::sequence({}), QStringLiteral("Nothing to run.") },
        { CleanupAction::sequence({ CleanupAction::moveToTrash({ QStringLiteral("/tmp/x") }),
                                    CleanupAction::sequence({ CleanupAction::moveToTrash({ QStringLiteral("/tmp/y") }),
                                                              CleanupAction::moveToTrash({ QStringLiteral("/etc") }) }) }),
          QStringLiteral("/etc is protected; Mirovanti never moves it to the Trash.") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(c.action), c.refusal) << c.refusal.toStdString();
}

TEST(StorageCleanup, ValidateAcceptsTheToolsOwnCleanupsAlone)
{
    // The arguments must be complete, as they are here. The last entry shows that a path to be
    // trashed need not exist: validate judges where it lies, and a missing item is left for the
    // run to skip.
    const CleanupAction allowed[] = {
        storageCommand(QStringLiteral("/usr/bin/xcrun"),
                       { QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable") }),
        storageCommand(QStringLiteral("/usr/local/bin/brew"), { QStringLiteral("cleanup"), QStringLiteral("--prune=all") }),
        storageCommand(QStringLiteral("/usr/bin/docker"),
                       { QStringLiteral("system"), QStringLiteral("prune"), QStringLiteral("--force") }),
        storageCommand(QStringLiteral("/usr/bin/tmutil"),
                       { QStringLiteral("deletelocalsnapshots"), QStringLiteral("2025-03-14-092653") }),
        CleanupAction::moveToTrash({ QStringLiteral("/home/ann/.cache/pip"), QStringLiteral("/tmp/missing") }),
    };
    // Stands in for the installation check, so the result does not depend on which of these tools
    // the test machine has.
    const auto everyToolInstalled = [](const QString&) { return true; };
    for (const CleanupAction& action : allowed)
        EXPECT_EQ(refusalOf(action, annHome, everyToolInstalled), QString()) << action.summary(annHome).toStdString();

    // A name from the table does not make any program one of its tools.
    QTemporaryDir folder;
    // The link is called by a word that brew accepts as an argument, but leads to rm. It gets the
    // general sentence and not the one about the Trash, so the wording goes by the link's own name
    // and not by its target.
    const QString cleanup = folder.filePath(QStringLiteral("cleanup"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/rm"), cleanup));
    EXPECT_EQ(refusalOf(storageCommand(cleanup, { QStringLiteral("x") })),
              QStringLiteral("Refused to run %1: Storage runs only a tool's own cleanup command.").arg(cleanup));
}

TEST(StorageCleanup, AToolsCleanupIsRefusedWhileTheToolIsNotInstalled)
{
    // What stands at the path of brew when the action is checked. Only program should count as
    // installed.
    enum class Tool { program, plainFile, folder, absent };
    struct Case {
        Tool tool;
        QStringList arguments;
        QString refusal; // after "Refused to run <brew>"; empty when accepted
    };
    const QStringList own { QStringLiteral("cleanup"), QStringLiteral("--prune=all") };
    const QString notInstalled = QStringLiteral(": brew is not installed on this computer.");
    // The last two rows fix the order of the checks. Wrong arguments get the same sentence whether
    // brew is there or not, so they are judged before the installation; only a proper cleanup can
    // be told that the tool is missing.
    const Case cases[] = {
        { Tool::program, own, {} },
        { Tool::plainFile, own, notInstalled },
        { Tool::folder, own, notInstalled },
        { Tool::absent, own, notInstalled },
        { Tool::program, { QStringLiteral("uninstall"), QStringLiteral("git") },
            QStringLiteral(": Storage runs only a tool's own cleanup command.") },
        { Tool::absent, { QStringLiteral("uninstall"), QStringLiteral("git") },
            QStringLiteral(": Storage runs only a tool's own cleanup command.") },
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        // The path lies in the temporary home, and that home is passed to validate, so brew is
        // recognised there without touching a real installation.
        const QString brew = home.filePath(QStringLiteral(".linuxbrew/bin/brew"));
        // The parent folder is made in every case, so absent differs from the others only in the
        // last part of the path.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(brew).path()));
        // Folders normally carry execute permission, so a check of that permission alone would
        // take this one for a program.
        if (c.tool == Tool::folder)
            ASSERT_TRUE(QDir().mkpath(brew));
        if (c.tool == Tool::program || c.tool == Tool::plainFile) {
            QFile file(brew);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // The execute bit is the single difference between program and plainFile. It is added
            // to the permissions the file already has, which keeps it readable and writable.
            if (c.tool == Tool::program)
                ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        }
        const CleanupAction action = storageCommand(brew, c.arguments);
        const QString refusal = refusalOf(action, home.path());
        // An empty refusal in the table must stay empty and not become "Refused to run" with a
        // path, hence the choice here.
        EXPECT_EQ(refusal, c.refusal.isEmpty() ? QString() : QStringLiteral("Refused to run ") + brew + c.refusal)
            << int(c.tool) << ' ' << c.arguments.join(' ').toStdString();
        // The first step is acceptable by itself, so the refusal can come only from the command.
        // The text must be exactly the same as outside a sequence, with no mention of the step.
        EXPECT_EQ(refusalOf(CleanupAction::sequence(
                                { CleanupAction::moveToTrash({ home.filePath(QStringLiteral("x")) }), action }),
                      home.path()),
            refusal)
            << "a step of a sequence is checked the same way";
    }
}
