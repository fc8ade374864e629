#pragma once

// One cleanup of the Storage section: move paths to the Trash, run one tool's
// own cleanup command, or a sequence of such steps; and how safe the catalogue
// says it is to remove what a category holds. Nothing here deletes anything.

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

enum class StorageSafety { safe, regenerates, risky, readOnly };

template <>
struct EnumNames<StorageSafety> {
    static constexpr std::pair<StorageSafety, const char*> table[] = {
        { StorageSafety::safe, "safe" },
        { StorageSafety::regenerates, "regenerates" },
        { StorageSafety::risky, "risky" },
        { StorageSafety::readOnly, "readOnly" },
    };
};

struct CleanupAction {
    struct MoveToTrash {
        QStringList paths;
        bool operator==(const MoveToTrash&) const = default;
    };
    struct Command {
        QString executable;
        QStringList arguments;
        QString description;
        bool operator==(const Command&) const = default;
    };
    struct Sequence {
        std::vector<CleanupAction> steps;
        bool operator==(const Sequence&) const = default;
    };
    std::variant<MoveToTrash, Command, Sequence> step;

    bool operator==(const CleanupAction&) const = default;

    static CleanupAction moveToTrash(QStringList paths) { return { MoveToTrash { std::move(paths) } }; }
    static CleanupAction command(QString executable, QStringList arguments, QString description)
    {
        return { Command { std::move(executable), std::move(arguments), std::move(description) } };
    }
    static CleanupAction sequence(std::vector<CleanupAction> steps) { return { Sequence { std::move(steps) } }; }

    // The wording shown before the action runs.
    QString summary(const QString& home) const;
    QString summary() const;
    // A command's words for display; none for the other kinds. What runs is
    // always the executable and arguments, never this text.
    std::optional<QString> commandLine() const;
    // A move to the Trash, also inside a sequence, names a protected path.
    bool touchesProtectedPath(const QString& home) const;

    // {"moveToTrash":{"paths":[…]}}, {"command":{…}}, {"sequence":{"_0":[…]}}.
    Json toJson() const;
    static CleanupAction fromJson(const JsonDecoder& decoder);
};

// A value as the person reads it in a confirmation: a word holding white
// space, a quote or a control character is single-quoted (inner quotes as
// '\'') with its control characters shown as \n, \t or \xNN, so no value can
// fake a line of the text around it.
QString storageDisplayWord(const QString& word);
// A sentence as the person reads it: its control characters shown the same
// way, nothing quoted.
QString storageDisplayLine(const QString& text);

// Of an object that must name exactly one case: the one key among `cases` it
// holds, else the reading fails with "Invalid number of keys found, expected
// one.".
std::string storageCaseKey(const JsonDecoder& decoder, std::initializer_list<const char*> cases);

// Lists of texts as the storage files hold them.
QStringList storageStringList(const JsonDecoder& decoder);
Json storageJsonStrings(const QStringList& strings);

} // namespace mirovanti
