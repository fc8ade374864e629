#pragma once

// What the sidebar lays over its list when the list has nothing to show.

#include <QWidget>

namespace mirovanti {

// The store's file could not be read: nothing was overwritten, and why.
class UnreadableStoreHint : public QWidget {
public:
    // `mayBeNewer`: the file read and holds what this build cannot decode.
    UnreadableStoreHint(const QString& message, bool mayBeNewer, QWidget* parent = nullptr);
};

// No projects and no areas yet.
class EmptySidebarHint : public QWidget {
public:
    explicit EmptySidebarHint(QWidget* parent = nullptr);
};

// The filter leaves no project: "No Results for “<query>”".
class NoResultsHint : public QWidget {
public:
    explicit NoResultsHint(const QString& query, QWidget* parent = nullptr);
};

} // namespace mirovanti
