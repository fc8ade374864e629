#pragma once

// The import lines of an artboard or of the design system, checked against
// the modules the preview offers. The preview has no module loader: its
// libraries are page globals, so import lines are blanked (line numbers stay)
// and their names become a preamble of `const` declarations taken from the
// globals. Every refusal is a problem whose message says what to write
// instead. Pure functions; any thread.

#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace mirovanti::DesignImports {

struct Binding {
    QString module;
    QString imported; // "default", "*" or an export's name
    QString local;
    bool operator==(const Binding&) const = default;
};

struct Problem {
    enum class Kind { license, unknown, multiline, unsupported, conflict };
    Kind kind;
    int line = 0; // 1-based; 0 for the preamble's
    QString message;
    bool operator==(const Problem&) const = default;
};

struct Result {
    QString code;
    std::vector<Binding> bindings;
    std::vector<Problem> problems;
};

struct Preamble {
    QString code;
    std::vector<Problem> problems;
};

extern const QStringList allowedModules;
// Module → the expression of its module object in the preview.
extern const QMap<QString, QString> globals;
// React names every preview binds unless an import takes the name.
extern const QStringList baseReact;

// `file` only names the place in messages.
Result rewrite(const QString& source, const QString& file);
// The bindings of every file the preview runs, in running order.
Preamble preamble(const std::vector<Binding>& bindings);

} // namespace mirovanti::DesignImports
