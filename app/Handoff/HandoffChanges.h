#pragma once

// What a hand-off commit will hold, read before anything is added: nothing
// new reaches the shared remote before the person has seen it.

#include <QList>
#include <QString>

namespace mirovanti::HandoffChanges {

struct Change {
    QString path;
    // Not yet in git: the commit adds it.
    bool isNew = false;
    bool operator==(const Change&) const = default;
};

// The changes of the checkout as git lists them, ignored files never among
// them. Blocks while git runs; throws git's message.
QList<Change> list(const QString& checkout);
// `git status --porcelain -z` output as changes.
QList<Change> parse(const QByteArray& status);
bool anyNew(const QList<Change>& changes);

} // namespace mirovanti::HandoffChanges
