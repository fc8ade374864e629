#pragma once

// Answers the agents' `ctx` commands for one project folder without the app:
// every answer comes from the file system, the cached snapshot and its
// lexical index; no memory and no sentence vectors. The reply is one JSON
// object with sorted keys; a failure is {"error": sentence}.

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct LexicalFile;

class LexicalContext {
public:
    static constexpr int grepCap = 80;

    // Thrown by the commands; its sentence is the reply's "error".
    struct Failure {
        QString message;
        bool operator==(const Failure&) const = default;
    };

    explicit LexicalContext(QString root);
    const QString& root() const { return m_root; }

    // Never fails: the reply's bytes (empty only when even the error cannot be encoded).
    QByteArray respond(const QString& command, const QStringList& args) const;

    Json map() const;
    Json find(const QStringList& queries, int limit) const;
    Json search(const QStringList& words, int limit) const;
    // Only regular files inside the root; anything else "couldn't read it", unopened.
    Json read(const QStringList& paths) const;
    Json grep(const QString& pattern, const std::optional<QString>& suffix) const;

    // The package manifests found at the root, as `map` lists them (the
    // app's context bridge answers with the same).
    static Json manifests(const QString& root);
    static std::vector<LexicalFile> matches(const QString& query, const std::vector<LexicalFile>& files, int limit);
    struct Split {
        QString path;
        std::optional<std::pair<int, int>> range;
    };
    static Split split(const QString& argument);
    // The question as a search answer repeats it: its first 200 characters, "…" after a cut one.
    static QString echoedQuery(const QString& query);

private:
    QString m_root;
};

} // namespace mirovanti
