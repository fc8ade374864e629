#pragma once

#include "core/Security/KeychainStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

// What is remembered of one design root's public preview link.
struct DesignShareRecord {
    QString slug;
    QString url;
    // The share's write credential; kept in the keychain, never in the file.
    QString token;
    // When the last complete upload finished; none before the first.
    std::optional<QDateTime> lastUploadAt;
    // The asset file names the service is known to hold.
    QStringList uploadedAssets;

    bool operator==(const DesignShareRecord&) const = default;
};

// One record file per shared root in a private folder, named by the root's
// path alone, with the token under "Mirovanti.DesignShare" in the keychain;
// where no keychain service answers, the token is kept until quit.
// Main thread.
class DesignShareStore {
public:
    static inline const QString keychainService = QStringLiteral("Mirovanti.DesignShare");

    DesignShareStore(QString directory, KeychainStore keychain);

    const QString& directory() const { return m_directory; }
    // The record file of a root: the first 24 hex digits of the SHA-256 of its
    // standardized path ("." and ".." resolved, links kept). Touches nothing.
    QString file(const QString& root) const;
    // Throws Error (or KeychainStore::Failure) naming the step that failed.
    void save(const DesignShareRecord& record, const QString& root) const;
    // Never fails.
    void remove(const QString& root) const;
    // None when the file is missing, unreadable or undecodable, or no token is
    // kept for it. A file that still holds a token hands it to the keychain
    // and is rewritten without it.
    std::optional<DesignShareRecord> load(const QString& root) const;

private:
    QString account(const QString& root) const;
    void write(const DesignShareRecord& record, const QString& path) const;

    QString m_directory;
    KeychainStore m_keychain;
};

} // namespace mirovanti
