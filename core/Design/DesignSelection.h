#pragma once

#include <QFuture>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The design a Work project has chosen, kept inside the project in
// ".mirovanti/design/.local/selection.json", where the project's own design
// tools read it. The file is reached through the Work folder's DesignFiles,
// so a link out of the Work folder is refused.
namespace DesignSelection {

struct Choice {
    QUuid designID;
    std::optional<QString> legacyRoot; // a design of the older app-level store
    bool operator==(const Choice&) const = default;
};

// none: nothing recorded (or forgotten); cleared: an empty choice recorded.
struct State {
    enum class Kind { chosen, none, cleared };
    Kind kind = Kind::none;
    std::optional<Choice> choice; // set for chosen only
    bool operator==(const State&) const = default;
};

inline const QByteArray clearedMarker = QByteArrayLiteral("{\"cleared\":true}");

QString fileURL(const QString& workRoot);
// The file's bytes for a choice, or the cleared marker for none.
QByteArray encoded(const std::optional<Choice>& choice);
// Writes the choice, or the cleared marker, on this machine. A legacy root
// must be a design of this Work project's catalog or an app-level design
// project, else unsafePath; a file that cannot be decoded is set aside first.
void record(const std::optional<Choice>& choice, const QString& workRoot);
// Removes the file: the state is none again.
void forget(const QString& workRoot);
// Throws the confinement error and the decoding error of a file that is
// neither the cleared marker nor a choice.
State state(const QString& workRoot);
std::optional<Choice> choice(const QString& workRoot);
// The folder of the design the Work project has chosen; a legacy folder
// only with `allowLegacy` (also from the app-level map), else unsafePath.
QFuture<std::optional<QString>> root(const QUuid& workProjectID, const QString& workRoot, bool allowLegacy,
                                     const QString& legacyFile);

// The older app-level map of Work project ids to design folders,
// "design/selection.json" in the support folder. Reading never fails: a
// missing or malformed file is an empty map.
QString legacyFileURL();
QMap<QString, QString> all(const QString& legacyFile);
// The existing folder recorded for the Work project; none for a missing
// entry or a folder replaced by a plain file.
std::optional<QString> root(const QUuid& workProjectID, const QString& legacyFile);
// Re-points (or, without a new folder, drops) every entry naming `root`.
void replace(const QString& root, const std::optional<QString>& with, const QString& legacyFile);
// Sets or removes one entry; a failed write is logged, never thrown. A map
// that is not valid JSON is set aside before the new one is written.
void record(const std::optional<QString>& root, const QUuid& workProjectID, const QString& legacyFile);

} // namespace DesignSelection
} // namespace mirovanti
