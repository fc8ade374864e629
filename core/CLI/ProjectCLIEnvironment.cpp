/*
 * Works out the environment variables that point tools at their own folders under a project root,
 * then applies them to an environment or writes them as shell lines. Both routes drop records with
 * an invalid id, clear inherited credential variables, and lay the result of variables over what
 * is left, in that order. Credential names come from credentialKeys, where a trailing asterisk
 * marks a prefix. No state is kept between calls, so callers pass the records, root and tokens
 * each time. For a tool being removed, removalDirectories lists the folders to go but deletes
 * nothing itself.
 */
#include "core/CLI/ProjectCLIEnvironment.h"

#include "core/Foundation/Overloaded.h"
#include "core/Foundation/ShellQuote.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace mirovanti::ProjectCLIEnvironment {

namespace {

// cleanPath resolves dots as well as doubled slashes, so a name of ".." would climb: "/p/tools"
// with ".." gives "/p". Record ids therefore have to pass validID before they are joined.
QString joined(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// One folder is shared by the tools under the same base, since XDG_CONFIG_HOME holds a single
// value; removalDirectories has to allow for that sharing.
QString xdgFolder(const QString& base)
{
    return joined(base, QStringLiteral("xdg"));
}

std::vector<ProjectCLIRecord> withValidIDs(const std::vector<ProjectCLIRecord>& records)
{
    std::vector<ProjectCLIRecord> valid;
    std::copy_if(records.begin(), records.end(), std::back_inserter(valid),
                 [](const ProjectCLIRecord& record) { return validID(record.id); });
    return valid;
}

// A catalog record's entry when it is known and isolable; null otherwise.
const CLICatalogEntry* supportedEntry(const ProjectCLIRecord& record)
{
    const CLICatalogEntry* entry = CLICatalog::entry(record.id);
    return entry && entry->isSupported() ? entry : nullptr;
}

bool isPrefixPattern(const QString& key)
{
    return key.endsWith(QLatin1Char('*'));
}

} // namespace

bool validID(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    // Walks code points rather than UTF-16 units, so a letter outside the basic plane is judged
    // whole instead of as two surrogates. Only letters, marks, numbers, hyphen and underscore
    // pass, which keeps path separators out of folder names: "x-2" is valid, "a/b" is not.
    for (const char32_t scalar : id.toUcs4()) {
        if (scalar == U'-' || scalar == U'_')
            continue;
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            continue;
        default:
            return false;
        }
    }
    return true;
}

QString agentsOffRoot(const QString& root)
{
    return joined(root, QStringLiteral(".agents-off"));
}

Environment variables(const std::vector<ProjectCLIRecord>& records, const QString& root, const Tokens& tokens,
                      bool agentsOnly)
{
    // Tools withheld from agents first, so a tool agents may use wins a shared variable.
    std::vector<const ProjectCLIRecord*> ordered;
    for (const ProjectCLIRecord& record : records)
        if (agentsOnly && !record.agents)
            ordered.push_back(&record);
    for (const ProjectCLIRecord& record : records)
        if (!(agentsOnly && !record.agents))
            ordered.push_back(&record);

    Environment out;
    for (const ProjectCLIRecord* record : ordered) {
        if (!validID(record->id))
            continue;
        // Without agentsOnly every tool counts as enabled. With it, a withheld tool's folders move
        // to a separate base: id "x1" under root "/p" yields "/p/.agents-off/x1" instead of
        // "/p/x1".
        const bool enabled = !agentsOnly || record->agents;
        const QString base = enabled ? root : agentsOffRoot(root);
        const QString toolFolder = joined(base, record->id);
        const CLICatalogEntry* entry = record->custom ? nullptr : supportedEntry(*record);
        if (!record->custom && !entry)
            continue;
        // A catalog tool's isolation is its entry's, already found.
        const CLIIsolation custom = entry ? CLIIsolation {} : record->isolation();
        for (const CLIVariable& variable : (entry ? entry->isolation : custom).variables)
            std::visit(Overloaded {
                           [&](const CLIVariable::Directory& directory) {
                               if (!directory.name.isEmpty())
                                   out.insert(directory.name, toolFolder);
                           },
                           [&](const CLIVariable::File& file) {
                               out.insert(file.name, joined(toolFolder, file.relativePath));
                           },
                           [&](const CLIVariable::XdgConfigHome&) {
                               out.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgFolder(base));
                           },
                           [&](const CLIVariable::Token& token) {
                               // The variable is written even without a usable token: the
                               // placeholder stands in when the tool is withheld or its token is
                               // empty.
                               const QString value = tokens.value(record->id);
                               out.insert(token.name, enabled && !value.isEmpty() ? value : signedOutToken);
                           },
                       },
                variable.value);
        // Fixed values go in after the isolation ones, so they win when a tool names the same
        // variable in both.
        if (entry)
            for (auto it = entry->fixedVariables.begin(); it != entry->fixedVariables.end(); ++it)
                out.insert(it.key(), it.value());
    }
    return out;
}

void apply(Environment& environment, const std::vector<ProjectCLIRecord>& records, const QString& root,
           const Tokens& tokens, bool agentsOnly)
{
    const std::vector<ProjectCLIRecord> valid = withValidIDs(records);
    // Removal has to come before insertion: the names cleared include the token variables just
    // about to be filled, so the reverse order would delete the fresh values.
    removeCredentials(environment, valid);
    environment.insert(variables(valid, root, tokens, agentsOnly));
}

// Gathers exact names and prefix patterns in one set. A catalog record that is unknown or
// unsupported contributes nothing.
QSet<QString> credentialKeys(const std::vector<ProjectCLIRecord>& records)
{
    QSet<QString> keys;
    for (const ProjectCLIRecord& record : records) {
        if (record.custom) {
            for (const QString& name : record.isolation().tokenVariables())
                keys.insert(name);
        } else if (const CLICatalogEntry* entry = supportedEntry(record)) {
            for (const QString& name : entry->isolation.tokenVariables() + entry->strippedVariables)
                keys.insert(name);
        }
    }
    return keys;
}

bool credentialKeyMatches(const QString& name, const QString& key)
{
    if (!isPrefixPattern(key))
        return name == key;
    // An empty prefix is refused, or a lone "*" would match every variable and empty the
    // environment. "ABC_*" matches "ABC_KEY" and also "ABC_" itself.
    const QStringView prefix = QStringView(key).chopped(1);
    return !prefix.isEmpty() && name.startsWith(prefix);
}

void removeCredentials(Environment& environment, const std::vector<ProjectCLIRecord>& records)
{
    QStringList patterns;
    for (const QString& key : credentialKeys(records)) {
        if (isPrefixPattern(key))
            patterns << key;
        else
            environment.remove(key);
    }
    if (patterns.isEmpty())
        return;
    // erase returns the following iterator, so the loop steps forward itself only when it keeps an
    // entry.
    for (auto it = environment.begin(); it != environment.end();) {
        const bool matched = std::any_of(patterns.begin(), patterns.end(),
                                         [&](const QString& pattern) { return credentialKeyMatches(it.key(), pattern); });
        it = matched ? environment.erase(it) : std::next(it);
    }
}

bool isShellName(const QString& name)
{
    static const QRegularExpression shellName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return shellName.match(name).hasMatch();
}

QString shellScript(const Environment& base, const std::vector<ProjectCLIRecord>& records, const QString& root,
                    const Tokens& tokens, bool agentsOnly)
{
    const std::vector<ProjectCLIRecord> valid = withValidIDs(records);
    Environment kept = base;
    removeCredentials(kept, valid);
    const Environment set = variables(valid, root, tokens, agentsOnly);

    // Comparing base with its cleaned copy turns prefix patterns into concrete names, since unset
    // takes names and not patterns.
    QSet<QString> unset;
    for (auto it = base.begin(); it != base.end(); ++it)
        if (!kept.contains(it.key()))
            unset.insert(it.key());
    // Exact names are added even when base lacks them, because the shell that runs the script may
    // hold them itself.
    for (const QString& key : credentialKeys(valid))
        if (!isPrefixPattern(key))
            unset.insert(key);
    // A name exported further down needs no unset. Sorting replaces the set's arbitrary order, so
    // equal input gives equal text.
    QStringList unsetNames;
    for (const QString& name : unset)
        if (!set.contains(name) && isShellName(name))
            unsetNames << name;
    std::sort(unsetNames.begin(), unsetNames.end());

    QString script;
    for (const QString& name : unsetNames)
        script += QStringLiteral("unset ") + name + QLatin1Char('\n');
    // The map keeps its names sorted.
    for (auto it = set.begin(); it != set.end(); ++it)
        if (isShellName(it.key()))
            script += QStringLiteral("export ") + it.key() + QLatin1Char('=') + shellQuoted(it.value()) + QLatin1Char('\n');
    return script;
}

// The remaining records must not include the one being removed, or its own XDG subfolders would
// count as still in use.
QStringList removalDirectories(const ProjectCLIRecord& record, const std::vector<ProjectCLIRecord>& remaining,
                               const QString& root)
{
    if (!validID(record.id))
        return {};
    QStringList folders {joined(root, record.id)};
    QStringList othersXDG;
    for (const ProjectCLIRecord& other : remaining)
        othersXDG += other.isolation().xdgSubfolders();
    // The whole shared folder goes when no other tool has a subfolder there; otherwise only
    // subfolders no other tool lists. If this record has "a" and "b" and another has "b", the
    // result is its own folder and "xdg/a" under the root.
    for (const QString& subfolder : record.isolation().xdgSubfolders()) {
        if (othersXDG.isEmpty())
            folders << xdgFolder(root);
        else if (!othersXDG.contains(subfolder))
            folders << joined(xdgFolder(root), subfolder);
    }
    return folders;
}

} // namespace mirovanti::ProjectCLIEnvironment
