#pragma once

// Prepares a canvas project's design folder "<root>/.mirovanti/design": moves
// the former layout's design folder into place and keeps the managed block of
// the agent's guide "CLAUDE.md" current without touching the person's text
// around it. Nothing here fails; every caller passes this machine's host.

#include <QString>
#include <optional>

namespace mirovanti {

class HostFiles;

namespace BrisentaDesign {

// The project-root-relative path of `name` in the design folder
// (".mirovanti/design" for an empty name); not checked.
QString rel(const QString& name);
// The design folder of the root, after the metadata folder's own move.
QString designDir(const QString& projectRoot, HostFiles& host);
// The project a design folder belongs to: the folder two steps above it
// (the folder itself when it lies higher).
QString projectOf(const QString& designDir);
// The design folder, made when missing; one that cannot be made is for its user to find and report.
QString madeDesignDir(const QString& projectRoot, HostFiles& host);

// Migrates, then seeds the guide when the design folder exists.
void prepare(const QString& projectRoot, HostFiles& host);
// Moves "<root>/.qelmar/design" to "<root>/.mirovanti/design" unless the
// target exists; the legacy folder goes only when nothing else is left in it.
void migrate(const QString& projectRoot, HostFiles& host);
// Writes the managed block into "CLAUDE.md" when it differs. A guide that
// cannot be read or is not UTF-8 is left as it is (logged once).
void seedGuide(const QString& projectRoot, HostFiles& host);

// The guide's text for the design folder, and the block that carries it.
QString guide(const QString& designDir);
QString managedBlock(const QString& designDir);
// The text to store: the old block (current or former markers) replaced, or
// the block put on top of the person's whole text when the markers do not
// pair up.
QString merge(const QString& managed, const std::optional<QString>& existing);

} // namespace BrisentaDesign
} // namespace mirovanti
