#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace mirovanti {

// What usage readers need to know of a transcript file before reading on.
struct UsageFile {
    quint64 size = 0;
    // File number and creation date: changes when the file is replaced by
    // another of the same name. Only ever compared with itself.
    QString identity;
    QDateTime created; // invalid when the file system keeps none
    QDateTime modified;

    // Nothing when the file's attributes cannot be read.
    static std::optional<UsageFile> at(const QString& path);
};

} // namespace mirovanti
