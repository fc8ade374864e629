#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// The pasted-text imports of one conversation's draft: each long paste is a
// short marker in the draft while its full text is written to a file and
// measured in the background. Sending expands the markers, or refers the
// agent to the files when the message would be too large. Main thread only.
class HarnessTextImports : public QObject {
    Q_OBJECT
public:
    // The largest message sent as written, in UTF-8 bytes.
    static constexpr qint64 messageLimit = 204800;

    struct Prepared {
        QString text;
        qint64 bytes = 0;
        int lines = 1;
        QString preview; // the first lines, for the chip's tooltip
        QString path;    // the file holding the text
    };

    struct Entry {
        QUuid id;
        QString marker;
        QString source;
        std::optional<Prepared> prepared;
        std::optional<QString> error;

        bool isPreparing() const { return !prepared && !error; }
    };

    explicit HarnessTextImports(QString directory, QObject* parent = nullptr);

    const std::vector<Entry>& entries() const { return m_entries; }
    const QString& directory() const { return m_directory; }

    // Records an import numbered `number`, starts preparing it and answers its marker.
    QString begin(const QString& text, int number);
    // True while the text holds the marker of an import still preparing or failed.
    bool isBlocked(const QString& text) const;
    // The message to send for a trimmed draft; none while it is blocked.
    std::optional<QString> message(const QString& text, const QMap<QString, QString>& legacyValues) const;
    void clear();
    void remove(const QUuid& id);
    // Prepares a failed import again; anything else is left alone.
    void retry(const QUuid& id);

    // Writes the text to a new file in `directory` (0600) and measures it;
    // off the main thread. Throws Error.
    static Prepared prepare(const QString& text, const QString& directory);

Q_SIGNALS:
    void changed();

private:
    void start(const QUuid& id, const QString& text);
    Entry* entry(const QUuid& id);

    QString m_directory;
    std::vector<Entry> m_entries;
    // Entry → token of its running preparation; a result whose token is gone is dropped.
    QHash<QUuid, QUuid> m_tasks;
};

} // namespace mirovanti
