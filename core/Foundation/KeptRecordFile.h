#pragma once

// A store's file of records ("hosts.json"), which the store holds and reads
// and writes through alone: its one read, the records it keeps, whether it
// may be written and its save. The file is read as support files are (never
// waiting on a FIFO, regular files only, capped). A file that exists but
// cannot be opened is left where it is and never written this run; one that
// opens but is not the JSON its store keeps is set aside before anything is
// written in its place; records of it that do not decode are kept
// (KeptRecords). What the person is told of it comes from here.

#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecords.h"
#include "core/Foundation/StoredFile.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class KeptRecordFile {
public:
    // `one` and `many` name a record in the notices ("host", "hosts").
    KeptRecordFile(QString path, QString one, QString many);

    // The document, when the file holds JSON of `shape` (an array or an
    // object); none when it is missing, cannot be opened, or holds anything
    // else, which is then set aside, or with `setAsideUndecodable` false
    // left as it is and not written this run.
    std::optional<Json> read(Json::value_t shape, bool setAsideUndecodable = true);
    // The same, of bytes the store read itself, where the path alone must
    // not be followed (a file confined to a design's folder).
    std::optional<Json> read(const StoredRead& stored, Json::value_t shape, bool setAsideUndecodable = true);
    // Sets the file read aside, which holds JSON of its shape that does not
    // decode as a whole (`why`), before anything is written in its place.
    void setAside(const QString& why);

    // Decodes the list read, record by record (KeptRecords::decode).
    template <class Record>
    std::vector<Record> decode(const Json& list, const std::function<Record(const Json&)>& decode,
                               const std::function<Json(const Record&)>& encode = {})
    {
        const std::string what = QStringLiteral("a %1 of %2").arg(m_one, fileName()).toStdString();
        return kept.decode<Record>(list, what.c_str(), decode, encode);
    }
    // The list as stored: each record in this build's form, carrying what
    // was read where it did not change here, then the kept records.
    template <class Record>
    Json list(const std::vector<Record>& records, const std::function<Json(const Record&)>& encode) const
    {
        Json array = Json::array();
        for (const Record& record : records)
            array.push_back(kept.written(encode(record)));
        return kept.appendedTo(std::move(array));
    }

    // Writes the file atomically, with its folder made first when
    // `makeFolder`; refused while the file is read-only. The error's text
    // when it is not written.
    std::optional<QString> save(const QByteArray& bytes, std::optional<int> permissions = {}, bool makeFolder = false);
    // The same with the store's own `write`, which throws when it fails.
    std::optional<QString> save(const std::function<void()>& write);

    const QString& path() const { return m_path; }
    QString fileName() const;
    // The file exists and could not be opened, or did not decode and is left as it is.
    bool isReadOnly() const { return m_readOnly; }
    // Why nothing is saved this run ("it is a folder"); empty while it may be.
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // Where a file that was not the JSON its store keeps was set aside.
    const QString& setAsideAs() const { return m_setAsideAs; }
    // Why the last read gave no document though the file is there.
    const QString& readFailure() const { return m_readFailure; }
    // What the person is told of the read, once, where the store is shown:
    // the file left as it is, or the records kept and why; empty when
    // there is nothing to tell.
    QString notice() const;
    // Why a change cannot be saved: the sentence a refused action shows.
    QString refusal() const;

    KeptRecords kept;

private:
    QString m_path;
    QString m_one;
    QString m_many;
    bool m_readOnly = false;
    QString m_readOnlyReason;
    QString m_setAsideAs;
    QString m_readFailure;
};

// What a store's view says of a file that could not be opened.
QString unopenableNotice(const QString& path, const QString& why = {});

} // namespace mirovanti
