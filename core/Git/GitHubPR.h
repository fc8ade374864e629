#pragma once

// What the GitHub CLI reports about the current branch's pull request: the
// pull request with its status rollup, its checks, reviews and review
// comments. Read leniently: a string and an integer stand for one another, a
// value of the wrong kind counts as missing and takes the field's default.

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

// One entry of the status rollup: a check run or a commit status.
struct CheckRun {
    QString name;
    std::optional<QString> status;
    std::optional<QString> conclusion; // never empty for a check run
    std::optional<QString> link;
    std::optional<QString> workflow;

    bool isFailed() const;
    bool isPending() const;

    bool operator==(const CheckRun&) const = default;
    Json toJson() const;
    // Fails only on a value that is not an object.
    static CheckRun fromJson(const JsonDecoder& decoder);
};

struct PullRequest {
    static const QString jsonFields;

    qint64 number = 0;
    QString title;
    QString url;
    QString state = QStringLiteral("OPEN");
    bool isDraft = false;
    QString baseRefName;
    QString headRefName;
    std::optional<QString> mergeable;
    std::optional<QString> reviewDecision;
    std::optional<QString> mergeStateStatus;
    std::optional<std::vector<CheckRun>> statusCheckRollup;

    bool operator==(const PullRequest&) const = default;
    Json toJson() const;
    // Fails when the value is no object or "number" gives no integer.
    static PullRequest fromJson(const JsonDecoder& decoder);
    // Bytes of `gh pr view --json`; throws DecodeError.
    static PullRequest decode(const QByteArray& bytes);
};

struct PRCheck {
    static const QString jsonFields;

    QString name;
    QString state;
    QString bucket; // "pass", "fail", "pending", ...
    QString link;
    QString workflow;
    QString description;
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;

    // The workflow, "/", the name.
    QString id() const { return workflow + QLatin1Char('/') + name; }
    bool isFailed() const { return bucket == QLatin1String("fail"); }
    bool isPending() const { return bucket == QLatin1String("pending"); }

    bool operator==(const PRCheck&) const = default;
    Json toJson() const;
    static PRCheck fromJson(const JsonDecoder& decoder);
    // Empty for anything but an array of objects.
    static std::vector<PRCheck> decodeList(const QByteArray& bytes);
    // The checks told by a pull request's status rollup, for a `gh` whose
    // `pr checks` has no JSON output.
    static std::vector<PRCheck> fromRollup(const std::vector<CheckRun>& rollup);

    // The job or run id of a GitHub Actions link ("…/actions/runs/<run>/job/<job>").
    static std::optional<QString> jobID(const QString& link);
    static std::optional<QString> runID(const QString& link);
};

struct PRReviewComment {
    qint64 id = 0;
    QString path;
    std::optional<qint64> line;
    QString body;
    QString author;
    QString url;
    std::optional<QString> createdAt;
    std::optional<qint64> inReplyTo;

    bool operator==(const PRReviewComment&) const = default;
    Json toJson() const;
    // Fails when the value is no object or "id" gives no integer.
    static PRReviewComment fromJson(const JsonDecoder& decoder);
    static std::vector<PRReviewComment> decodeList(const QByteArray& bytes);

    struct Group {
        QString path;
        std::vector<PRReviewComment> comments;
    };
    // By file (paths in code-point order), each file's comments by line (none
    // first), then id.
    static std::vector<Group> grouped(const std::vector<PRReviewComment>& comments);
};

struct PRReview {
    QString id; // made of author, state and submission time when gh gives none
    QString author;
    QString state;
    QString body;
    std::optional<QString> url;

    bool operator==(const PRReview&) const = default;
    Json toJson() const;
    static PRReview fromJson(const JsonDecoder& decoder);
    // The list under "reviews" of `gh pr view --json reviews`.
    static std::vector<PRReview> decodeList(const QByteArray& bytes);
};

} // namespace mirovanti
