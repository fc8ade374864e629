#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

// One saved meeting; the notes file is its stored form.
struct MeetingRecord {
    // The file stem, unique within the project's meetings folder.
    QString id;
    QString title;
    // To the whole second.
    QDateTime startedAt;
    // Whole seconds.
    double duration = 0;
    // Tasks the meeting agent added to the board.
    qint64 taskCount = 0;
    QString notesPath;
    // Named whether or not the file exists.
    QString transcriptPath;

    bool operator==(const MeetingRecord&) const = default;
};

// The finished meetings of every project: "<root>/<PROJECT-UUID>/<stem>.md"
// with front matter, and "<stem>.transcript.md" beside it. The folder listing
// is the index. Local disk only, also for projects on a server, and nothing
// is written into the project.
struct MeetStore {
    using TranscriptRow = std::pair<QString, QString>; // speaker, text

    QString root = defaultRoot();
    // When a meeting never started, it starts now.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // "meetings" in the support folder.
    static QString defaultRoot();

    // ---- Text, pure and callable from any thread ----
    // Lines trimmed of white space, the empty ones dropped, the rest joined by one space.
    static QString oneLine(const QString& text);
    // ASCII letters and digits and single "-", at most 40, never empty.
    static QString slug(const QString& title);
    // The leading "---" block; none without its closing line.
    static std::optional<QHash<QString, QString>> frontMatter(const QString& text);
    static QString notesMarkdown(const QString& title, const QDateTime& startedAt, double duration,
        const QString& notes, const std::optional<QString>& summary, qint64 taskCount,
        const QStringList& taskIDs, const QStringList& threadTitles);
    static QString transcriptMarkdown(const std::vector<TranscriptRow>& rows);

    // The local start written in stems, and the UTC time written in notes files.
    static QString stemTime(const QDateTime& time);
    static QString isoTime(const QDateTime& time);
    static std::optional<QDateTime> parseIsoTime(const QString& text);

    // ---- Files ----
    QString folder(const QUuid& projectID) const;
    // Newest first (equal starts: the greater stem first); never fails.
    std::vector<MeetingRecord> recent(const QUuid& projectID, int limit) const;
    std::optional<MeetingRecord> record(const QString& stem, const QUuid& projectID) const;
    // Throws SystemError when the folder or a file cannot be written; a notes
    // file already written stays.
    MeetingRecord save(const QUuid& projectID, const QString& title, const std::optional<QDateTime>& startedAt,
        const QDateTime& endedAt, const QString& notes, const std::optional<QString>& summary,
        const QStringList& taskIDs, const QStringList& threadTitles,
        const std::vector<TranscriptRow>& transcript) const;
};

} // namespace mirovanti
