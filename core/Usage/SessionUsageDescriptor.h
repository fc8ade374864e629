#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Where one conversation's usage is read from: its engine, model, engine
// session and the folders that hold its transcript.
struct SessionUsageDescriptor {
    QUuid id;
    std::optional<QUuid> parentID; // the conversation this one is a thread of
    QString name;
    QString provider; // "claude", "codex" or "gemini"
    QString model = QStringLiteral("unknown");
    std::optional<QString> session; // the engine's own session id, once named
    QStringList roots; // folders searched for the transcript, in order
    std::optional<QDateTime> runStarted; // when the engine process last started

    bool operator==(const SessionUsageDescriptor&) const = default;

    // Names the reader's state: conversations on the same engine, roots and
    // session share one.
    QString key() const;
};

} // namespace mirovanti
