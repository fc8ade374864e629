#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The one element an agent points at, app-wide, for views beside the page
// (the meeting follows it). Main thread.
class BrowserPointer : public QObject {
    Q_OBJECT
public:
    struct Mark {
        // None for the app-wide browser.
        std::optional<QUuid> projectID;
        std::optional<QUuid> tabID;
        QString ref;
        QString label;
        QString text;
        QString target;
        QDateTime at;
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    static BrowserPointer& shared();

    const std::optional<Mark>& current() const { return m_current; }
    // Publishes unless the mark equals the current one.
    void set(const std::optional<Mark>& mark);
    // Clears a mark of that tab, a mark without a tab, and with none any mark.
    void clear(const std::optional<QUuid>& tabID);
    // The same by project.
    void clearProject(const std::optional<QUuid>& projectID);

Q_SIGNALS:
    void changed();

private:
    std::optional<Mark> m_current;
};

} // namespace mirovanti
