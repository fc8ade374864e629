#pragma once

// A design's sources checked against the house rules for generated screens:
// the preview's import checks and line rules that steer away from what
// breaks or misleads the one-screen preview. Text alone; never fails.

#include <QString>
#include <QStringList>
#include <vector>

namespace mirovanti::DesignLint {

struct Issue {
    QString file;
    int line = 1;
    QString rule;
    QString message;
    bool operator==(const Issue&) const = default;

    // "artboards/home.tsx:12: raw-color: …"
    QString rendered() const;
};

inline const QString designSystemFile = QStringLiteral("design-system.tsx");

// Sorted by line, then rule.
std::vector<Issue> check(const QString& source, const QString& file);
// The artboards, then the design system when there is one.
QStringList files(const QString& root);
// A file that cannot be read gives one "missing" issue.
std::vector<Issue> check(const QString& root, const QStringList& files);

} // namespace mirovanti::DesignLint
