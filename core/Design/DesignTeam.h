#pragma once

// The design team's records: image jobs and the assets they made, kept in
// assets/jobs.json and assets/assets.json of a design root. The app's runner
// is their one writer; the design-studio server reads them while the app is
// closed, so their one JSON form is fixed.

#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecordFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// The design team's roles: one, the role that turns a brief into images.
enum class DesignRole { assets };

template <>
struct EnumNames<DesignRole> {
    static constexpr std::pair<DesignRole, const char*> table[] = {{DesignRole::assets, "assets"}};
};

struct DesignJob {
    enum class Status { queued, running, done, failed, stopped, interrupted };

    QUuid id;
    DesignRole role = DesignRole::assets;
    QString brief;
    QString name;
    int count = 1;
    QString size;
    QString model; // the stored text of the thread role it runs with
    Status status = Status::queued;
    QDateTime created;
    std::optional<QDateTime> started;
    std::optional<QDateTime> finished;
    std::optional<QString> error;
    QStringList outputs;

    // "assets/<name>.png" for one image, else "assets/<name>-1.png" and on
    // (a hand-edited count below 1 gives the first numbered one).
    QStringList destinations() const;
    bool isActive() const { return status == Status::queued || status == Status::running; }

    Json toJson() const;
    static DesignJob fromJson(const JsonDecoder& decoder);
    bool operator==(const DesignJob&) const = default;
};

template <>
struct EnumNames<DesignJob::Status> {
    static constexpr std::pair<DesignJob::Status, const char*> table[] = {
        {DesignJob::Status::queued, "queued"},   {DesignJob::Status::running, "running"},
        {DesignJob::Status::done, "done"},       {DesignJob::Status::failed, "failed"},
        {DesignJob::Status::stopped, "stopped"}, {DesignJob::Status::interrupted, "interrupted"}};
};

struct DesignAsset {
    QString path;
    QString prompt;
    QString model;
    int width = 0;
    int height = 0;
    QDateTime created;
    QUuid job;

    Json toJson() const;
    static DesignAsset fromJson(const JsonDecoder& decoder);
    bool operator==(const DesignAsset&) const = default;
};

// The one encoding of the team: compact, sorted keys, "/" written "\/",
// UUIDs upper case, dates "2025-01-02T03:04:05Z".
namespace DesignTeamJSON {
QByteArray encode(const Json& value);
QString dateText(const QDateTime& date);
// Whole seconds with "Z" or an offset; none for any other text.
std::optional<QDateTime> parseDate(const QString& text);
} // namespace DesignTeamJSON

namespace DesignJobs {
inline const QString file = QStringLiteral("assets/jobs.json");
// The root's jobs file as its one writer holds it, read and written confined
// to the root: a job that does not decode is kept as it is through every
// save, and a file that cannot be opened is left and never written.
KeptRecordFile keptFile(const QString& root);
// The file's jobs, read again; none when it is missing or could not be read.
// A file that is not a JSON list is set aside when `setAside`, else left.
std::vector<DesignJob> load(KeptRecordFile& file, const QString& root, bool setAside = true);
// The jobs, then the kept records; the error's text when not written.
std::optional<QString> save(KeptRecordFile& file, const QString& root, const std::vector<DesignJob>& jobs);
// The jobs that decode, for a reader: the file is never moved or written.
std::vector<DesignJob> list(const QString& root);
} // namespace DesignJobs

namespace DesignAssets {
inline const QString file = QStringLiteral("assets/assets.json");
std::vector<DesignAsset> list(const QString& root);
// Adds the records at the end of the file's array, leaving what is there byte
// for byte; throws when the file exists but is no JSON array, or on a refused
// path or a failed write, with the file unchanged.
void append(const std::vector<DesignAsset>& assets, const QString& root);
} // namespace DesignAssets

} // namespace mirovanti
