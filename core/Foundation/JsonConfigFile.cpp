#include "Foundation/JsonConfigFile.h"

#include "Foundation/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirovanti::JsonConfigFile {

std::optional<Contents> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Something that is there but cannot be read could still be the
        // person's: it is not ours to replace.
        return QFileInfo::exists(path) ? std::nullopt : std::optional(Contents {});
    }
    // Invalid UTF-8 is repaired before parsing, as a text reader would.
    const QByteArray bytes = QString::fromUtf8(file.readAll()).trimmed().toUtf8();
    if (bytes.isEmpty())
        return Contents {};
    try {
        Json root = parseJson(bytes);
        if (!root.is_object())
            return std::nullopt;
        return Contents {std::move(root), true};
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

bool update(const QString& path, const Contents& before, const Json& root, std::optional<int> permissions)
{
    if (before.hadContent && before.root == root)
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    try {
        writeFileAtomically(path, dumpJsonPretty(root) + '\n', permissions);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace mirovanti::JsonConfigFile
