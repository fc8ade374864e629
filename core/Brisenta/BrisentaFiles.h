#pragma once

// The canvas's files in a project's design folder, named by paths relative to
// the project root, and the store of rendered artboard shots in
// "_design/.shots/": one "<name>@<width>.png" per artboard and width, and
// "manifest.json" mapping "<name>@<width>" to the source hash it was taken
// from. The canvas design server reads the same store from its own process,
// so every file here is replaced atomically.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

class HostFiles;
class HostFileTurns;

namespace BrisentaFiles {

// The turns in which the app reads and writes the canvas's files of this
// computer: a sheet or a canvas opened again reads what the last one wrote.
HostFileTurns& turns();

// The path of `rel` inside the project root; none for an absolute path or
// one with a ".." piece. Nothing else is refused.
std::optional<QString> docPath(const QString& projectRoot, const QString& rel);
// A design file's size is its author's; the project's files are anyone's: past this, none is read.
inline constexpr qint64 readLimit = 64'000'000;
// The file's text; none when it does not exist. Throws BrisentaError for a
// refused path or bytes that are not UTF-8; the host's errors pass through,
// one for a file larger than readLimit among them.
std::optional<QString> read(const QString& projectRoot, const QString& rel, HostFiles& host);
// Removes the file when it exists; throws as `read`.
void delete_(const QString& projectRoot, const QString& rel, HostFiles& host);
// The artboard file names (".tsx" in any case) of the design folder in
// code-point order; empty when it cannot be listed.
QStringList list(const QString& projectRoot, HostFiles& host);

// ASCII letters, digits of any script, "-", "_" and "."; 1 to 120
// characters; no "..".
bool validShotName(const QString& name);
// Stores a PNG given as Base64 and records its hash in the manifest. Name,
// Base64 and signature are checked before anything is written.
void saveShot(const QString& designDir, const QString& name, int width, const QString& pngBase64,
    const QString& codeHash, HostFiles& host);
// The manifest; empty when it is missing or not an object of texts.
QMap<QString, QString> shotsManifest(const QString& designDir, HostFiles& host);
// The shot at `width`, else the first shot of the name in listing order, as
// Base64; none when there is none or it cannot be read. Throws only for an
// invalid name.
std::optional<QString> loadShot(
    const QString& designDir, const QString& name, std::optional<int> width, HostFiles& host);

} // namespace BrisentaFiles
} // namespace mirovanti
