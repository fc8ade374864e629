/*
 * Resolves a command name to the first executable file, walking the search path before a list of
 * per-user and system install folders. Candidates are tested as they are met, so folder order
 * alone decides which of several copies wins. The install list is rebuilt whenever the path search
 * finds nothing, with nvm's version folders read anew, so there is no cache to refresh after an
 * install.
 */
#include "core/Brisenta/ExecutableLookup.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti::ExecutableLookup {

namespace {

// Runs of digits compare as numbers: "v20.11.0" before "v9.0.0".
bool numericallyBefore(const QString& a, const QString& b)
{
    // i and j walk the two texts separately. For "v9.0.0" and "v20.11.0" the "v" matches, then 9
    // has one digit and 20 has two, so "v9.0.0" comes first.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare without leading zeros, by length then digits.
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // One digit is always left, so "0" and "000" both compare as "0".
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            // Equal numbers may fill runs of different length: "07" moves i by 2 while "7" moves j
            // by 1.
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // At least one text has run out, and the one with less left comes first: "v9" before "v9.1".
    // Equal texts give false, as the strict ordering of std::sort requires.
    return a.size() - i < b.size() - j;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // A folder that may be entered also counts as executable, hence the isFile test. Links are
    // judged by their target, so symlinked launchers pass.
    return info.isFile() && info.isExecutable();
}

std::optional<QString> searchFolders(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

QStringList installDirectories(const QString& home)
{
    // The order is the precedence: a copy in ~/.local/bin wins over one in /usr/bin, and nvm's
    // folders, appended below, come last.
    QStringList out = {home + QStringLiteral("/.local/bin"),
                       home + QStringLiteral("/.bun/bin"),
                       home + QStringLiteral("/.npm-global/bin"),
                       home + QStringLiteral("/bin"),
                       home + QStringLiteral("/.deno/bin"),
                       QStringLiteral("/opt/homebrew/bin"),
                       QStringLiteral("/usr/local/bin"),
                       QStringLiteral("/usr/bin"),
                       home + QStringLiteral("/.volta/bin"),
                       home + QStringLiteral("/.local/share/fnm/aliases/default/bin"),
                       home + QStringLiteral("/.fnm/aliases/default/bin"),
                       home + QStringLiteral("/.asdf/shims"),
                       home + QStringLiteral("/.local/share/mise/shims"),
                       home + QStringLiteral("/.local/node/bin")};
    const QString nvm = home + QStringLiteral("/.nvm/versions/node");
    QStringList versions = supportFolderNames(nvm, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    versions.erase(std::remove_if(versions.begin(), versions.end(),
                                  [](const QString& v) { return !v.startsWith(QLatin1Char('v')); }),
                   versions.end());
    // The swapped arguments sort downwards, so "v20.11.0" is searched before "v9.0.0"; plain text
    // order would put 9 ahead of 20.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return numericallyBefore(b, a); });
    for (const QString& version : versions)
        out << nvm + QLatin1Char('/') + version + QStringLiteral("/bin");
    return out;
}

std::optional<QString> which(const QString& name, const std::optional<QString>& path, const QString& home)
{
    // A path that is present but empty is not replaced by the shell's: the split yields no folders
    // and the search goes on to the install folders. Empty parts between colons, which shells read
    // as the current folder, are dropped.
    const QString searchPath = path ? *path : ShellEnvironment::pathForThisThread();
    if (auto found = searchFolders(searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts), name))
        return found;
    return searchFolders(installDirectories(home), name);
}

} // namespace mirovanti::ExecutableLookup
