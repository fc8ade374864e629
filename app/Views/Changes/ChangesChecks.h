#pragma once

// The checks of the branch's pull request, one row each; a failed check opens
// in place to its failed job's log and can be sent to the agent.

#include "core/Git/GitHubPR.h"

#include <QFuture>
#include <QHash>
#include <QScrollArea>
#include <QSet>
#include <functional>

namespace mirovanti {

class ChangesCheckRow;

class ChangesChecks : public QScrollArea {
public:
    using LoadLog = std::function<QFuture<void>(const PRCheck&)>;
    using Send = std::function<void(const PRCheck&)>;

    ChangesChecks(LoadLog loadLog, Send send, QWidget* parent = nullptr);
    // New checks and logs; open rows of checks still listed stay open.
    void show(const std::vector<PRCheck>& checks, const QHash<QString, QString>& logs);
    ChangesCheckRow* row(const QString& checkID) const;

    // The status symbol of a bucket.
    static QString symbol(const QString& bucket);

private:
    // Opens or closes a failed check's row; opening loads its log.
    void toggle(const PRCheck& check);

    LoadLog m_loadLog;
    Send m_send;
    std::vector<PRCheck> m_checks;
    QHash<QString, QString> m_logs;
    QSet<QString> m_expanded;
    std::vector<ChangesCheckRow*> m_rows; // of the column shown
    QWidget* m_column;
};

class ChangesCheckRow : public QWidget {
public:
    ChangesCheckRow(const PRCheck& check, const std::optional<QString>& log, bool expanded, ChangesChecks::Send send,
        std::function<void()> toggle, QWidget* parent = nullptr);
    const PRCheck& check() const { return m_check; }
    bool isExpanded() const { return m_expanded; }
    // The header button that opens a failed check.
    QAbstractButton* header() const { return m_header; }
    // The log text shown, empty when closed.
    QString shownLog() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    PRCheck m_check;
    bool m_expanded;
    QAbstractButton* m_header;
    QWidget* m_logText = nullptr;
};

} // namespace mirovanti
