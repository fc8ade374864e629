#pragma once

#include "core/Foundation/Environment.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace mirovanti {

class BlockingProjectHost;

// What agy says of an account's quota: its buckets, which of them covers a
// model and has run out, and the note the person is shown about it.
namespace AgyQuota {

struct Bucket {
    QString group;
    QString id;
    QString window;     // "5h", "weekly" or another name
    double remaining = 1; // 1 untouched, 0 used up
    std::optional<QDateTime> reset;
    std::optional<QString> description;

    bool operator==(const Bucket&) const = default;
};

// The buckets of agy's usage document, in document order; empty when nothing usable is there.
std::vector<Bucket> parse(const QByteArray& output);
// The quota group agy puts a model in.
QString group(const QString& model);
// The used-up bucket covering the model, the 5-hour one first, then the weekly one.
std::optional<Bucket> exhausted(const std::vector<Bucket>& buckets, const QString& model);
// That the model's quota is used up, and when it resets (from `now`).
QString note(const QString& model, const std::optional<Bucket>& bucket,
             const QDateTime& now = QDateTime::currentDateTimeUtc());
// Runs agy's usage query for the account whose environment this is, at most
// once a minute per account home; blocking, so never on the main thread.
// An agy that runs past the time limit is stopped with its process group.
// Never fails: whatever goes wrong (a timeout too) gives no buckets, which
// are remembered for the minute like any other answer.
std::vector<Bucket> probe(const Environment& environment, BlockingProjectHost& host,
                          std::chrono::milliseconds timeLimit = std::chrono::seconds(25));

} // namespace AgyQuota

} // namespace mirovanti
