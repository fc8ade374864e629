/*
 * Checks where dropped items are kept, how they are named, which source paths need copying first
 * and when old copies go, then checks the terminal colour themes. The inbox tests work on real
 * files: one helper plants a file with a chosen modification time, the other confirms that a path
 * lies in the inbox and reduces it to its name. Naming uses a fixed drop time so the results are
 * exact, while staging and pruning use the current clock. The theme tests read the built-in list
 * and the shared settings, which must be cleared once a test has changed them.
 */
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/Terminal/DropInbox.h"
#include "app/Style/TerminalTheme.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// With a fixed time the stamp can be written out in full: 2:15:30 on 16 December 2026 becomes
// 20261216-021530, the hour padded to two digits.
const QDateTime dropTime(QDate(2026, 12, 16), QTime(2, 15, 30));

// A failed ASSERT returns from this helper only, so the calling test carries on. The inbox
// directory must already exist, because QFile does not create missing parent folders.
void touchInbox(const QString& name, const QDateTime& modified)
{
    const QString path = DropInbox::directory() + QLatin1Char('/') + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // The byte has to reach the file before the time is set; a write still buffered until the file
    // closes would move the modification time to the present.
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

QString inboxName(const QString& path)
{
    // EXPECT rather than ASSERT, since a fatal assertion cannot leave a function that returns a
    // value. A path outside the inbox is reported here and its name is still compared by the
    // caller.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(DropInbox::directory()).absolutePath());
    return QFileInfo(path).fileName();
}

} // namespace

TEST(DropInbox, UniqueNamesCarryTheDropTimeAndACounterWhenTaken)
{
    EXPECT_EQ(DropInbox::directory(), AppPaths::support(QStringLiteral("drops")));
    // The stamp goes before the last suffix only, so archive.tar.gz keeps .gz at the end and
    // Makefile gets the stamp as its tail. An empty name becomes "drop", and folder parts are cut
    // off so that "../../" cannot lead out of the inbox.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("drop.png"), QStringLiteral("drop-20261216-021530.png")},
        {QStringLiteral("Makefile"), QStringLiteral("Makefile-20261216-021530")},
        {QStringLiteral("archive.tar.gz"), QStringLiteral("archive.tar-20261216-021530.gz")},
        {QString(), QStringLiteral("drop-20261216-021530")},
        {QStringLiteral("../../escape.txt"), QStringLiteral("escape-20261216-021530.txt")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(inboxName(DropInbox::uniqueURL(name, dropTime)), expected);

    // Once the plain name exists, a counter starting at 2 is put between the stamp and the suffix.
    touchInbox(QStringLiteral("drop-20261216-021530.png"), dropTime);
    EXPECT_EQ(inboxName(DropInbox::uniqueURL(QStringLiteral("drop.png"), dropTime)),
              QStringLiteral("drop-20261216-021530-2.png"));
    // A folder takes a name just as a file does: with the plain name and -2 both taken, the answer
    // is -3.
    QDir(DropInbox::directory()).mkdir(QStringLiteral("drop-20261216-021530-2.png"));
    EXPECT_EQ(inboxName(DropInbox::uniqueURL(QStringLiteral("drop.png"), dropTime)),
              QStringLiteral("drop-20261216-021530-3.png"));
}

TEST(DropInbox, TemporaryPlacesNeedStaging)
{
    // The path with ".." matches only once it is resolved to /var/folders/a.png. The last case
    // guards against comparing bare prefixes: if the temporary directory is /tmp, then /tmpx/a.png
    // starts with the same letters but lies outside it.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("/var/folders/xy/T/TemporaryItems/NSIRD_screencaptureui/Shot.png"), true},
        {QStringLiteral("/Volumes/Disk/.TemporaryItems/folders.501/a.png"), true},
        {QStringLiteral("/private/var/folders/xy/a.png"), true},
        {QDir::tempPath() + QStringLiteral("/dragged/a.png"), true},
        {QStringLiteral("/var/tmp/../folders/a.png"), true},
        {QStringLiteral("/home/me/Desktop/a.png"), false},
        {QDir::tempPath() + QStringLiteral("x/a.png"), false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(DropInbox::needsStaging(path), expected) << path.toStdString();
}

TEST(DropInbox, StagingCopiesTheItemAndDatesItNow)
{
    QTemporaryDir source;
    const QString file = source.filePath(QStringLiteral("Shot 1.png"));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("png bytes");
    original.flush();
    // Thirty days back, so a copy that kept the source's date would fail the 60-second check
    // below.
    ASSERT_TRUE(original.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    original.close();
    QDir(source.path()).mkpath(QStringLiteral("folder/inner"));
    QFile inner(source.filePath(QStringLiteral("folder/inner/a.txt")));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write("a");
    inner.close();

    const std::optional<QString> copy = DropInbox::stage(file);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(inboxName(*copy).startsWith(QStringLiteral("Shot 1-")));
    QFile staged(*copy);
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    EXPECT_EQ(staged.readAll(), QByteArray("png bytes"));
    // Pruning counts from the staging, not from the source's date.
    EXPECT_LT(QFileInfo(*copy).lastModified().secsTo(QDateTime::currentDateTime()), 60);

    // A folder is staged with its whole tree, so the nested file is found under the same relative
    // path.
    const std::optional<QString> folder = DropInbox::stage(source.filePath(QStringLiteral("folder")));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(QFile::exists(*folder + QStringLiteral("/inner/a.txt")));

    // A missing source gives no path and must leave no partial entry in the inbox either.
    EXPECT_EQ(DropInbox::stage(source.filePath(QStringLiteral("vanished.png"))), std::nullopt);
    EXPECT_TRUE(QDir(DropInbox::directory()).entryList(QStringList {QStringLiteral("vanished*")}).isEmpty());
}

TEST(DropInbox, PruningRemovesWhatIsOlderThanTheCutoff)
{
    // Taken once and handed to prune() too, so both sides compute the same cutoff; a second clock
    // reading would make the file dated exactly at the cutoff too old.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime cutoff = now.addDays(-7);
    // The comparison is strict: one second before the cutoff is removed, exactly at the cutoff is
    // kept. Hidden names have to be listed as well, or they would stay for good.
    touchInbox(QStringLiteral("old"), cutoff.addSecs(-1));
    touchInbox(QStringLiteral(".hidden-old"), cutoff.addSecs(-100));
    touchInbox(QStringLiteral("at-cutoff"), cutoff);
    touchInbox(QStringLiteral("fresh"), now);
    const QString folder = DropInbox::directory() + QStringLiteral("/old-folder");
    QDir().mkpath(folder);
    QFile inside(folder + QStringLiteral("/a"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    const QByteArray encoded = QFile::encodeName(folder);
    // Set last, because creating the file inside renews the folder's own time. The entry inside is
    // new, so the folder's date alone decides. QFile cannot open a directory to date it, hence the
    // system call; UTIME_OMIT leaves the access time alone.
    const timespec times[2] = {{0, UTIME_OMIT}, {cutoff.addSecs(-5).toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded.constData(), times, 0), 0);

    DropInbox::prune(7, now);
    const QDir inbox(DropInbox::directory());
    for (const char* gone : {"old", ".hidden-old", "old-folder"})
        EXPECT_FALSE(QFileInfo::exists(inbox.filePath(QLatin1String(gone)))) << gone;
    for (const char* kept : {"at-cutoff", "fresh"})
        EXPECT_TRUE(QFileInfo::exists(inbox.filePath(QLatin1String(kept)))) << kept;
}

TEST(DropInbox, PruningAMissingInboxMakesItEmpty)
{
    QDir(DropInbox::directory()).removeRecursively();
    DropInbox::prune(7);
    EXPECT_TRUE(QFileInfo(AppPaths::support(QStringLiteral("drops"))).isDir());
}

TEST(TerminalTheme, ThemesAreFoundByTheirExactName)
{
    ASSERT_EQ(TerminalTheme::all().size(), 5u);
    QStringList names;
    for (const TerminalTheme& theme : TerminalTheme::all())
        names << theme.name;
    EXPECT_EQ(names, (QStringList {QStringLiteral("Midnight"), QStringLiteral("Graphite"), QStringLiteral("Nord"),
                                   QStringLiteral("Solarized Dark"), QStringLiteral("Paper")}));
    EXPECT_FALSE(TerminalTheme::paper().isDark);
    // Leaving out the last entry relies on the order checked above, where Paper, the one light
    // theme, comes last.
    EXPECT_TRUE(std::all_of(TerminalTheme::all().begin(), TerminalTheme::all().end() - 1,
                            [](const TerminalTheme& theme) { return theme.isDark; }));
    // Comparing addresses shows that a lookup returns the theme object itself and not a copy.
    EXPECT_EQ(&TerminalTheme::named(QStringLiteral("Nord")), &TerminalTheme::nord());
    EXPECT_EQ(&TerminalTheme::named(QStringLiteral("Solarized Dark")), &TerminalTheme::solarizedDark());
    // Case, a trailing space and a doubled space each prevent a match, and whatever does not match
    // falls back to Midnight.
    for (const QString& name : {QStringLiteral("nord"), QStringLiteral("Nord "), QString(), QStringLiteral("Solarized  Dark")})
        EXPECT_EQ(&TerminalTheme::named(name), &TerminalTheme::midnight()) << name.toStdString();
    EXPECT_EQ(TerminalTheme::midnight().background, QColor(0x0E, 0x11, 0x16));
    EXPECT_EQ(TerminalTheme::solarizedDark().ansi[15], QColor(0xFD, 0xF6, 0xE3));
    EXPECT_EQ(TerminalTheme::paper().ansi[4], QColor(0x0A, 0x66, 0xC2));
}

TEST(TerminalTheme, TheTerminalBackgroundFollowsTheAppOrTheTheme)
{
    AppSettings& settings = AppSettings::shared();
    applyColorScheme(ColorScheme::dark);
    EXPECT_EQ(settings.terminalBackground(), QColor(0x1D, 0x1F, 0x21));
    applyColorScheme(ColorScheme::light);
    EXPECT_EQ(settings.terminalBackground(), QColor(0xF4, 0xF5, 0xF7));
    // From here the colour comes from the named theme and no longer from the light or dark scheme.
    settings.setTerminalUsesAppBackground(false);
    settings.setThemeName(QStringLiteral("Nord"));
    EXPECT_EQ(settings.terminalBackground(), QColor(0x2E, 0x34, 0x40));
    test::clearStandardDefaults();
}
