#pragma once

// A stored list read record by record. A record that cannot be decoded (an
// older or newer version, a hand edit, a sync) is skipped for use but kept
// as it was read and written back unchanged after the others on every save,
// so one wrong field never deletes an entry; the store says once how many
// it keeps. A stored file that exists but cannot be opened is never written
// over: its store is read-only for the run.

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

struct KeptRecords {
    // The elements that did not decode, as read.
    std::vector<Json> records;

    // Decodes each element of `array` with `decode`, which throws
    // DecodeError (or any std::exception) for one it cannot read; that one
    // is kept and logged as `what` ("a host of hosts.json").
    template <class Record>
    std::vector<Record> decode(const Json& array, const char* what, const std::function<Record(const Json&)>& decode)
    {
        std::vector<Record> decoded;
        records.clear();
        std::size_t place = 0;
        for (const Json& element : array) {
            ++place;
            try {
                decoded.push_back(decode(element));
            } catch (const std::exception& error) {
                logKept(what, place, element, error.what());
                records.push_back(element);
            }
        }
        return decoded;
    }

    // `array` with the kept records after its own.
    Json appendedTo(Json array) const
    {
        for (const Json& record : records)
            array.push_back(record);
        return array;
    }

    // "1 host in hosts.json could not be read and is kept as it is"; empty
    // when none is kept.
    QString notice(const QString& one, const QString& many, const QString& where) const
    {
        return keptNotice(records.size(), one, many, where);
    }
    static QString keptNotice(std::size_t count, const QString& one, const QString& many, const QString& where)
    {
        if (count == 0)
            return {};
        if (count == 1)
            return QStringLiteral("1 %1 in %2 could not be read and is kept as it is").arg(one, where);
        return QStringLiteral("%1 %2 in %3 could not be read and are kept as they are")
            .arg(QString::number(count), many, where);
    }

    friend bool operator==(const KeptRecords&, const KeptRecords&) = default;

private:
    // Named by its place, and its id when it has one.
    static void logKept(const char* what, std::size_t place, const Json& record, const char* why)
    {
        QString name = QStringLiteral("#%1").arg(place);
        if (const auto id = record.is_object() ? record.find("id") : record.end(); id != record.end() && id->is_string())
            name += QStringLiteral(" (id %1)").arg(QString::fromStdString(id->get<std::string>()));
        qWarning("Mirovanti: %s %s could not be read and is kept as it is: %s", what, qUtf8Printable(name), why);
    }
};

// A stored file as read: none when it is missing; `unopenable` when it
// exists and cannot be read, which its store then never writes over.
struct StoredRead {
    std::optional<QByteArray> bytes;
    bool unopenable = false;
};
inline StoredRead readStoredFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a missing file means there is nothing yet.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return {};
        qWarning("Mirovanti: %s cannot be opened (%s); it is left as it is and nothing is saved to it this run",
                 qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return {.unopenable = true};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {.unopenable = true};
    return {.bytes = std::move(bytes)};
}

// What the store's view says of such a file.
inline QString unopenableNotice(const QString& path)
{
    return QStringLiteral("%1 could not be opened, so it is left as it is and nothing is saved to it until the next "
                          "start.")
        .arg(QFileInfo(path).fileName());
}

} // namespace mirovanti
