#pragma once

// A stored list read record by record. A record that cannot be decoded (an
// older or newer version, a hand edit, a sync) is left out of use but kept
// as it was read, with why, and written back unchanged after the others on
// every save, so one wrong field never deletes an entry. A record that
// decodes but holds a value this build does not know (read as a default)
// keeps that value as written for as long as it is not changed here. The
// store says once which records it keeps and why.

#include "core/Foundation/Json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace mirovanti {

struct KeptRecords {
    // The elements that did not decode, as read; how each is named and why it did not.
    std::vector<Json> records;
    std::vector<QString> names;
    std::vector<QString> causes;

    // Decodes each element of `array` with `decode`, which throws
    // DecodeError (or any std::exception) for one it cannot read; that one
    // is kept and logged as `what` ("a host of hosts.json"). `encode`, when
    // given, is this build's form of a record, against which what was read
    // is carried (`carry`).
    template <class Record>
    std::vector<Record> decode(const Json& array, const char* what, const std::function<Record(const Json&)>& decode,
                               const std::function<Json(const Record&)>& encode = {})
    {
        std::vector<Record> decoded;
        clear();
        std::size_t place = 0;
        for (const Json& element : array) {
            ++place;
            try {
                decoded.push_back(decode(element));
            } catch (const std::exception& error) {
                keep(element, place, causeOf(error), what);
                continue;
            }
            if (encode)
                carry(element, encode(decoded.back()));
        }
        return decoded;
    }

    void clear();
    // Keeps a record that did not decode, the `place`th of its list.
    void keep(const Json& record, std::size_t place, const QString& cause, const char* what);
    // Remembers a decoded record as read beside this build's form of it at
    // the read, when they differ, by its "id".
    void carry(const Json& asRead, Json asDecoded);
    // Why a decode failed, as the notice says it: a decoding error names the
    // member it stopped at.
    static QString causeOf(const std::exception& error);

    // A decoded record's element for the file: `encoded`, this build's form
    // of it now, with what was read wherever the record has not changed here.
    Json written(Json encoded) const;
    // `array` with the kept records after its own.
    Json appendedTo(Json array) const;
    // The "id" texts of the kept records: a new record must not take one.
    QStringList ids() const;

    // "1 host in hosts.json could not be read and is kept as it is: Build
    // box (damaged): sshPort is not a number."; empty when none is kept.
    QString notice(const QString& one, const QString& many, const QString& where) const;
    // The count alone.
    static QString keptNotice(std::size_t count, const QString& one, const QString& many, const QString& where);
    // How a kept record is named: its name or title, else its id, else its place in the list.
    static QString nameOf(const Json& record, std::size_t place);

    friend bool operator==(const KeptRecords&, const KeptRecords&) = default;

private:
    struct Read {
        Json asRead;
        Json asDecoded;
        friend bool operator==(const Read&, const Read&) = default;
    };
    std::map<std::string, Read> m_carried;
};

} // namespace mirovanti
