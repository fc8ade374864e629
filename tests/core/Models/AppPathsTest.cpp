/*
 * Sets up data under current and former application names, runs the migrations and checks what was
 * moved, copied or left alone. Support folders move as a whole and leave a link behind, while
 * settings and web data are copied and only fill gaps. The folder tests describe the disk with
 * Item: make creates a state before the call and kind reads it back afterwards. Other tests cover
 * paths that are only named, lookups through several variable prefixes and the packaged check.
 * Some of them change settings or variables of the whole process, so the order of steps within a
 * test matters.
 */
#include "core/Foundation/Defaults.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// What can stand at a path. As a starting state Link is a dangling link; as a result it is a link
// with whatever target.
enum Item { Absent, Folder, File, Link };

// Brings a path into the given state; Absent relies on the path being unused.
void make(const QString& path, Item item)
{
    switch (item) {
    case Absent: break;
    case Folder:
        QDir().mkpath(path);
        // The marker lets a later check tell a moved folder from a newly created one.
        QFile(path + QStringLiteral("/marker")).open(QIODevice::WriteOnly);
        break;
    case File: QFile(path).open(QIODevice::WriteOnly); break;
    case Link: QFile::link(QStringLiteral("/nonexistent"), path); break;
    }
}

// Looks at the path itself, not at what a link leads to.
Item kind(const QString& path)
{
    const QFileInfo info(path);
    // This has to come first: isDir and exists follow links, so a link to a folder would pass as
    // Folder and a dangling one as Absent.
    if (info.isSymLink())
        return Link;
    if (info.isDir())
        return Folder;
    return info.exists() ? File : Absent;
}

// One row gives the three folders before the call, the mode, the folder expected back and the
// three folders after it.
struct SupportCase {
    const char* name;
    Item mirovanti, brisenta, qelmar;
    bool withMigration;
    const char* expected; // folder name returned
    Item afterMirovanti, afterBrisenta, afterQelmar;
};

// With migration, a real Brisenta folder moves if Mirovanti is absent, and Qelmar moves only if
// there is no Brisenta to move. Without migration nothing moves: an existing folder is used where
// it is, and Mirovanti is created only when none was found.
TEST(AppPaths, SettlesTheSupportFolder)
{
    const SupportCase cases[] = {
        {"fresh", Absent, Absent, Absent, true, "Mirovanti", Folder, Absent, Absent},
        {"only Brisenta moves and leaves a link", Absent, Folder, Absent, true, "Mirovanti", Folder, Link, Absent},
        {"Brisenta moves, Qelmar stays", Absent, Folder, Folder, true, "Mirovanti", Folder, Link, Folder},
        {"both real: nothing moves", Folder, Folder, Absent, true, "Mirovanti", Folder, Folder, Absent},
        {"only Qelmar moves", Absent, Absent, Folder, true, "Mirovanti", Folder, Absent, Link},
        {"a former link is not a folder", Absent, Link, Absent, true, "Mirovanti", Folder, Link, Absent},
        {"a former file is not a folder", Absent, File, Absent, true, "Mirovanti", Folder, File, Absent},
        {"former build uses Qelmar in place", Absent, Absent, Folder, false, "Qelmar", Absent, Absent, Folder},
        {"former build prefers Mirovanti", Folder, Folder, Absent, false, "Mirovanti", Folder, Folder, Absent},
        {"former build creates Mirovanti", Absent, Absent, Absent, false, "Mirovanti", Folder, Absent, Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, since resolving renames folders and leaves links.
        QTemporaryDir base;
        const auto at = [&](const char* name) { return base.path() + QLatin1Char('/') + QLatin1String(name); };
        make(at("Mirovanti"), c.mirovanti);
        make(at("Brisenta"), c.brisenta);
        make(at("Qelmar"), c.qelmar);

        EXPECT_EQ(AppPaths::resolveSupport(base.path(), c.withMigration), at(c.expected));
        EXPECT_EQ(kind(at("Mirovanti")), c.afterMirovanti);
        EXPECT_EQ(kind(at("Brisenta")), c.afterBrisenta);
        EXPECT_EQ(kind(at("Qelmar")), c.afterQelmar);
    }
}

// The content must arrive under the new name, and the old name must lead to it through an absolute
// link, so that paths stored earlier still open.
TEST(AppPaths, MovedFolderKeepsContentAndItsLinkResolves)
{
    QTemporaryDir base;
    make(base.path() + QStringLiteral("/Brisenta"), Folder);
    AppPaths::resolveSupport(base.path(), true);
    EXPECT_TRUE(QFile::exists(base.path() + QStringLiteral("/Mirovanti/marker")));
    EXPECT_EQ(QFileInfo(base.path() + QStringLiteral("/Brisenta")).symLinkTarget(),
              base.path() + QStringLiteral("/Mirovanti"));
    // The next start sees the link and does nothing.
    EXPECT_EQ(AppPaths::resolveSupport(base.path(), true), base.path() + QStringLiteral("/Mirovanti"));
}

TEST(AppPaths, ItemsAndLogsAreOnlyNamed)
{
    EXPECT_EQ(AppPaths::support(QStringLiteral("mcp/endpoint.json")), AppPaths::support() + QStringLiteral("/mcp/endpoint.json"));
    // The second argument marks the item as a folder, which adds a closing slash.
    EXPECT_EQ(AppPaths::support(QStringLiteral("hooks"), true), AppPaths::support() + QStringLiteral("/hooks/"));
    const QString voice = AppPaths::log(QStringLiteral("voice"));
    EXPECT_TRUE(voice.startsWith(QDir::homePath()));
    EXPECT_TRUE(voice.endsWith(QStringLiteral("/Mirovanti-voice.log")));
    // Asking for a log path does not create its folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(voice).absolutePath()));
}

// The path must end in a former name's .app, then Contents/MacOS, then a former name. The two
// names may differ, but each must fill its whole path component, which is why OldQelmar.app fails.
TEST(AppPaths, RecognisesFormerExecutables)
{
    const std::pair<const char*, bool> cases[] = {
        {"/Applications/Qelmar.app/Contents/MacOS/Qelmar", true},
        {"Qelmar.app/Contents/MacOS/Qelmar", true},
        {"/x/Brisenta.app/Contents/MacOS/Brisenta", true},
        {"/x/Brisenta.app/Contents/MacOS/Qelmar", true},
        {"/x/OldQelmar.app/Contents/MacOS/Qelmar", false},
        {"/x/Qelmar.app/Contents/MacOS/Qelmar/extra", false},
        {"/x/Qelmar.app/Contents/MacOS/Helper", false},
    };
    for (const auto& [path, legacy] : cases)
        EXPECT_EQ(AppPaths::isLegacyExecutable(QString::fromLatin1(path)), legacy) << path;
}

TEST(AppPaths, DefaultsCopyNeverOverwritesAndFirstFormerWins)
{
    {
        // The inner scope closes both former stores before the copy opens them by name.
        Defaults first(QStringLiteral("former.one"));
        first.setValue(QStringLiteral("shared"), QStringLiteral("one"));
        first.setValue(QStringLiteral("kept"), QStringLiteral("former"));
        first.setValue(QStringLiteral("flag"), true);
        Defaults second(QStringLiteral("former.two"));
        second.setValue(QStringLiteral("shared"), QStringLiteral("two"));
        second.setValue(QStringLiteral("onlyTwo"), 42);
    }
    Defaults target(QStringLiteral("target"));
    target.setValue(QStringLiteral("kept"), QStringLiteral("mine"));
    // The order of the names is their precedence. shared is taken from former.one and then counts
    // as present, so former.two cannot replace it; a store with no values in between does not end
    // the copy.
    AppPaths::copyLegacyDefaults(target,
                                 {QStringLiteral("former.one"), QStringLiteral("missing"), QStringLiteral("former.two")},
                                 QStringLiteral("target"));
    EXPECT_EQ(target.value(QStringLiteral("shared")).toString(), QStringLiteral("one"));
    EXPECT_EQ(target.value(QStringLiteral("kept")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(target.value(QStringLiteral("onlyTwo")).toInt(), 42);
    // The value must keep its type and not come back as text.
    EXPECT_EQ(target.value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
}

// The flag set by the first call makes the second one return without looking at former settings,
// so a value removed by the user later is not brought back.
TEST(AppPaths, DefaultsMigrationRunsOnce)
{
    AppPaths::migrateDefaultsIfNeeded();
    EXPECT_TRUE(Defaults::standard().boolValue(QStringLiteral("mirovanti.defaultsMigrated")));
    Defaults former(AppPaths::legacyBundleIDs().first());
    former.setValue(QStringLiteral("late"), 1);
    // Writes the value out, so that a second migration would find it; otherwise its absence below
    // would prove nothing.
    former.sync();
    AppPaths::migrateDefaultsIfNeeded();
    EXPECT_FALSE(Defaults::standard().contains(QStringLiteral("late")));
}

// Web data is filled store by store: old.a brings store1 and store2, and old.b still adds store3
// to the folder that now exists.
TEST(AppPaths, WebDataCopyFillsOnlyWhatIsMissing)
{
    QTemporaryDir library;
    const auto put = [&](const QString& relative, const QByteArray& content) {
        const QString path = library.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    };
    // The fallback text keeps a missing file apart from an empty one.
    const auto read = [&](const QString& relative) {
        QFile file(library.path() + QLatin1Char('/') + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    };
    put(QStringLiteral("WebKit/old.a/WebsiteDataStore/store1/data"), "a1");
    put(QStringLiteral("WebKit/old.a/WebsiteDataStore/store2/data"), "a2");
    put(QStringLiteral("WebKit/old.b/WebsiteDataStore/store3/data"), "b3");
    // Here the identifier is the stem of a file name, not a folder, and has to be replaced there
    // too.
    put(QStringLiteral("HTTPStorages/old.b.binarycookies"), "cookies-b");
    put(QStringLiteral("HTTPStorages/old.a/cache"), "cache-a");
    put(QStringLiteral("HTTPStorages/new/cache"), "cache-new");

    AppPaths::copyLegacyWebData(library.path(), {QStringLiteral("old.a"), QStringLiteral("old.b")}, QStringLiteral("new"));

    EXPECT_EQ(read(QStringLiteral("WebKit/new/WebsiteDataStore/store1/data")), "a1");
    EXPECT_EQ(read(QStringLiteral("WebKit/new/WebsiteDataStore/store3/data")), "b3"); // filled into an existing folder
    EXPECT_EQ(read(QStringLiteral("HTTPStorages/new/cache")), "cache-new");            // never overwritten
    EXPECT_EQ(read(QStringLiteral("HTTPStorages/new.binarycookies")), "cookies-b");
}

// A name is looked up with the prefixes MIROVANTI_, BRISENTA_ and QELMAR_ in that order, and the
// first variable present decides.
TEST(AppEnv, ReadsSetsAndExpands)
{
    Environment env {{QStringLiteral("MIROVANTI_A"), QString()},
                     {QStringLiteral("BRISENTA_A"), QStringLiteral("old")},
                     {QStringLiteral("BRISENTA_B"), QStringLiteral("only-old")},
                     {QStringLiteral("QELMAR_B"), QStringLiteral("oldest")},
                     {QStringLiteral("QELMAR_D"), QStringLiteral("oldest")}};
    EXPECT_EQ(AppEnv::value(QStringLiteral("A"), env), QString()); // present and empty wins
    EXPECT_EQ(AppEnv::value(QStringLiteral("B"), env), QStringLiteral("only-old"));
    EXPECT_EQ(AppEnv::value(QStringLiteral("D"), env), QStringLiteral("oldest"));
    // nullopt means that no prefix has the variable, which differs from the empty value found for
    // A.
    EXPECT_EQ(AppEnv::value(QStringLiteral("C"), env), std::nullopt);

    // Setting writes the current and the first former prefix, but not the oldest.
    AppEnv::set(QStringLiteral("C"), QStringLiteral("v"), env);
    EXPECT_EQ(env.value(QStringLiteral("MIROVANTI_C")), QStringLiteral("v"));
    EXPECT_EQ(env.value(QStringLiteral("BRISENTA_C")), QStringLiteral("v"));
    EXPECT_FALSE(env.contains(QStringLiteral("QELMAR_C")));

    // The shell form :- also falls through on an empty variable, unlike value above. With
    // MIROVANTI_PORT empty and BRISENTA_PORT at 5 the shell gives 5.
    EXPECT_EQ(AppEnv::shell(QStringLiteral("PORT"), QStringLiteral("0")),
              QStringLiteral("${MIROVANTI_PORT:-${BRISENTA_PORT:-0}}"));
}

TEST(AppPaths, OnlyAnExecutableOutsideABuildTreeIsPackaged)
{
    // The tests run the program of the build folder.
    EXPECT_FALSE(AppPaths::isPackaged());
    const QString installed = test::home() + QStringLiteral("/opt/mirovanti");
    QDir().mkpath(installed);
    // Only the folder exists, not the program, so the answer comes from the path. The variable
    // stays set for the process, so the check of the build folder has to come first.
    qputenv("MIROVANTI_EXECUTABLE", QFile::encodeName(installed + QStringLiteral("/mirovanti")));
    EXPECT_TRUE(AppPaths::isPackaged());
}

} // namespace
