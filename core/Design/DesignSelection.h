#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The design a Work project has chosen, kept inside the project in
// ".mirovanti/design/.local/selection.json", where the project's own design
// tools read it.
namespace DesignSelection {

struct Choice {
    QUuid designID;
    std::optional<QString> legacyRoot; // a design of the older app-level store
    bool operator==(const Choice&) const = default;
};

inline const QByteArray clearedMarker = QByteArrayLiteral("{\"cleared\":true}");

QString fileURL(const QString& workRoot);
// The file's bytes for a choice, or the cleared marker for none.
QByteArray encoded(const std::optional<Choice>& choice);
// Writes the choice, or the cleared marker, on this machine. Throws
// WorkDesignCatalog::Failure (unsafePath) for a legacy root inside another
// Work project's catalog or a file that would land outside the Work folder,
// and the file system's error.
void record(const std::optional<Choice>& choice, const QString& workRoot);

} // namespace DesignSelection
} // namespace mirovanti
