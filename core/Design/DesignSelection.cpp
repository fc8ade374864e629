/*
 * Keeps track of which design a Work project uses, in two places: a selection file inside the
 * project, and an older map from project ids to folders. Looking up the design folder reads the
 * project's file first; a recorded clearing ends the search, a legacy folder is checked again
 * before use, and a design id is resolved through the catalog. The map is consulted when nothing
 * is recorded and the caller allows legacy folders. Changes to the map rewrite it whole.
 */
#include "core/Design/DesignSelection.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignJsonText.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace mirovanti::DesignSelection {

namespace {

const QString selectionPath = QStringLiteral(".mirovanti/design/.local/selection.json");

// The path with its symbolic links resolved as far as it exists.
QString resolvedSelectionPath(const QString& path)
{
    // Qt returns an empty string for a path that does not exist; such a path is compared in its
    // tidied textual form.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The folders that app-level design projects occupy: "projects/<UUID>" and
// the locations the app-level index records.
bool isAppLevelDesign(const QString& resolved)
{
    const QString designFolder = AppPaths::support(QStringLiteral("design"), true);
    const QString projects = resolvedSelectionPath(designFolder + QStringLiteral("/projects"));
    // The added slash keeps a sibling such as "projects-old" from matching.
    if (resolved.startsWith(projects + QLatin1Char('/'))) {
        const QString rest = resolved.mid(projects.size() + 1);
        // The UUID must be the last component: "projects/<UUID>" passes, a folder below it does
        // not unless the index names it.
        if (!rest.contains(QLatin1Char('/')) && parseUuid(rest))
            return true;
    }
    const std::optional<QByteArray> index = readRegularFile(designFolder + QStringLiteral("/projects.json"));
    if (!index)
        return false;
    // With exceptions off, bad JSON gives a discarded value, which fails the object test below.
    const Json json = Json::parse(index->toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("projects") || !json["projects"].is_array())
        return false;
    // An entry of the wrong shape is skipped, so it does not hide the valid ones. Locations are
    // resolved like the argument, so two routes through links compare equal.
    for (const Json& entry : json["projects"])
        if (entry.is_object() && entry.contains("location") && entry["location"].is_string()
            && resolvedSelectionPath(QString::fromStdString(entry["location"].get<std::string>())) == resolved)
            return true;
    return false;
}

// A legacy folder is used only inside this Work project's own catalog or as
// an app-level design project, so a selection file that agents can write
// never sends design work to an arbitrary folder.
QString validateLegacy(const QString& root, const QString& workRoot)
{
    const QString resolved = resolvedSelectionPath(root);
    const QString catalog = resolvedSelectionPath(workRoot) + QStringLiteral("/.mirovanti/design");
    // The catalog folder itself does not qualify, only what lies below it. The resolved path is
    // returned for use by root; record needs just the check and stores the folder as it was given.
    if (!resolved.startsWith(catalog + QLatin1Char('/')) && !isAppLevelDesign(resolved))
        throw WorkDesignCatalog::Failure::unsafePath(resolved);
    return resolved;
}

State decodedState(const QByteArray& bytes)
{
    const Json json = parseJson(bytes);
    // A true "cleared" wins even beside a design id. With any other value the object must decode
    // as a choice.
    if (json.is_object() && json.contains("cleared") && json["cleared"].is_boolean() && json["cleared"].get<bool>())
        return {State::Kind::cleared, std::nullopt};
    const KeyedDecoder keyed = JsonDecoder(json).keyed();
    return {State::Kind::chosen, Choice {keyed.decode<QUuid>("designID"), keyed.decodeIfPresent<QString>("legacyRoot")}};
}

std::optional<QMap<QString, QString>> legacyMap(const QString& legacyFile)
{
    const std::optional<QByteArray> bytes = readRegularFile(legacyFile);
    if (!bytes)
        return std::nullopt;
    const Json json = Json::parse(bytes->toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    QMap<QString, QString> out;
    for (const auto& [key, value] : json.items()) {
        // One value that is not a string discards the whole map. The empty optional, unlike an
        // empty map, tells record that the file held nothing usable.
        if (!value.is_string())
            return std::nullopt;
        out.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return out;
}

} // namespace

QString fileURL(const QString& workRoot)
{
    return workRoot + QLatin1Char('/') + selectionPath;
}

QByteArray encoded(const std::optional<Choice>& choice)
{
    if (!choice)
        return clearedMarker;
    // The legacy key is left out when there is no such folder, matching the optional read in
    // decodedState.
    Json json {{"designID", uuidText(choice->designID).toStdString()}};
    if (choice->legacyRoot)
        json["legacyRoot"] = choice->legacyRoot->toStdString();
    return escapingSlashes(dumpJson(json));
}

void record(const std::optional<Choice>& choice, const QString& workRoot)
{
    // Checked before anything is touched, so a refused folder leaves the current selection as it
    // was.
    if (choice && choice->legacyRoot)
        validateLegacy(*choice->legacyRoot, workRoot);
    const DesignFiles files(workRoot);
    if (files.exists(selectionPath)) {
        try {
            // Called for its exceptions alone. A decoding error moves the old file aside; other
            // errors reach the caller and nothing is written.
            state(workRoot);
        } catch (const DecodeError&) {
            setAsideUnreadable(files.url(selectionPath), QStringLiteral("The design selection"));
        }
    }
    files.write(encoded(choice), selectionPath);
}

void forget(const QString& workRoot)
{
    const DesignFiles files(workRoot);
    const QString file = files.url(selectionPath);
    // A selection that does not exist counts as forgotten already.
    if (files.exists(selectionPath) && !QFile::remove(file))
        throw Error(QStringLiteral("Could not remove ") + file);
}

State state(const QString& workRoot)
{
    const DesignFiles files(workRoot);
    // The result is dropped; the call stands here for the error it can raise, before the exists
    // test can answer none.
    files.url(selectionPath);
    if (!files.exists(selectionPath))
        return {};
    return decodedState(files.read(selectionPath));
}

std::optional<Choice> choice(const QString& workRoot)
{
    return state(workRoot).choice;
}

QFuture<std::optional<QString>> root(const QUuid& workProjectID, const QString& workRoot, bool allowLegacy,
                                     const QString& legacyFile)
{
    using Answer = std::optional<QString>;
    // Errors raised while the answer is worked out end up in the future, so callers handle them in
    // one place.
    try {
        const State current = state(workRoot);
        if (current.kind == State::Kind::cleared)
            return QtFuture::makeReadyFuture(Answer());
        // A legacy folder takes precedence over the design id stored with it.
        if (current.kind == State::Kind::chosen && current.choice->legacyRoot) {
            if (!allowLegacy)
                throw WorkDesignCatalog::Failure::unsafePath(*current.choice->legacyRoot);
            return QtFuture::makeReadyFuture(Answer(validateLegacy(*current.choice->legacyRoot, workRoot)));
        }
        if (current.kind == State::Kind::chosen) {
            const WorkDesignCatalog catalog(workRoot, workProjectID);
            // The continuation captures nothing, so it does not depend on the locals of this call.
            return catalog.resolve(current.choice->designID).then([](const WorkDesignContext& context) {
                return Answer(context.designRoot);
            });
        }
        if (!allowLegacy)
            return QtFuture::makeReadyFuture(Answer());
        // The two-argument overload reads the older map. Its folder passes the same check as one
        // from the selection file, since the map accepts folders unchecked.
        const Answer legacy = root(workProjectID, legacyFile);
        return QtFuture::makeReadyFuture(legacy ? Answer(validateLegacy(*legacy, workRoot)) : Answer());
    } catch (...) {
        return QtFuture::makeExceptionalFuture<Answer>(std::current_exception());
    }
}

QString legacyFileURL()
{
    return AppPaths::support(QStringLiteral("design/selection.json"));
}

QMap<QString, QString> all(const QString& legacyFile)
{
    return legacyMap(legacyFile).value_or(QMap<QString, QString>());
}

std::optional<QString> root(const QUuid& workProjectID, const QString& legacyFile)
{
    // The key must be spelled by uuidText, as record writes it. A missing entry comes back as an
    // empty string.
    const QString folder = all(legacyFile).value(uuidText(workProjectID));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return standardizedDesignPath(folder);
}

void replace(const QString& root, const std::optional<QString>& with, const QString& legacyFile)
{
    const QString wanted = standardizedDesignPath(root);
    // Iterates over a copy, because each call to record reads the file again and rewrites it. Both
    // sides are standardized so that spelling differences do not matter, and keys that are not
    // UUIDs are passed over.
    const QMap<QString, QString> map = all(legacyFile);
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        if (standardizedDesignPath(entry.value()) == wanted)
            if (const std::optional<QUuid> id = parseUuid(entry.key()))
                record(with, *id, legacyFile);
}

void record(const std::optional<QString>& root, const QUuid& workProjectID, const QString& legacyFile)
{
    std::optional<QMap<QString, QString>> map = legacyMap(legacyFile);
    // A missing file is the normal first use; one that exists but gave no map is moved away, so
    // the write below does not destroy it.
    if (!map && QFile::exists(legacyFile))
        setAsideUnreadable(legacyFile, QStringLiteral("The design selection map"));
    QMap<QString, QString> entries = map.value_or(QMap<QString, QString>());
    if (root)
        entries.insert(uuidText(workProjectID), standardizedDesignPath(*root));
    else
        entries.remove(uuidText(workProjectID));
    // Starts as an object so that removing the last entry writes {} and not null, which legacyMap
    // would reject.
    Json json = Json::object();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        json[entry.key().toStdString()] = entry.value().toStdString();
    try {
        makeSupportFolder(QFileInfo(legacyFile).path());
        writeSupportFile(legacyFile, dumpJsonPretty(json));
    } catch (const Error& error) {
        qWarning("Mirovanti: cannot save the design selection: %s", qUtf8Printable(error.message()));
    }
}

} // namespace mirovanti::DesignSelection
