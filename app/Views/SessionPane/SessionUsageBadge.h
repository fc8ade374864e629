#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Models/Project.h"
#include "core/Usage/SessionUsageSnapshot.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <optional>

class QFrame;

namespace mirovanti {

class SessionUsageDetails;
class SessionUsageSummary;

// What the conversation selected in a project has cost so far at the engines'
// API list prices, summed over its thread family. Re-reads the usage once a
// second while its window is shown, also while it hides itself because the
// selected conversation runs on another engine than its filter, so it comes
// back when the selection moves to that engine. A click opens the breakdown.
class SessionUsageBadge : public QAbstractButton {
    Q_OBJECT
public:
    // `expanded`: the summary panel instead of the compact pill; `provider`:
    // show only while the selected conversation runs on that engine.
    SessionUsageBadge(
        const Project& project, bool expanded, std::optional<HarnessProvider> provider, QWidget* parent = nullptr);
    ~SessionUsageBadge() override;

    // Whether a badge with that filter shows for the selected conversation.
    static bool matches(const std::optional<HarnessProvider>& provider, const std::optional<QUuid>& selected,
        const std::vector<SessionUsageDescriptor>& descriptors);

    // Another project restarts the refresh.
    void setProject(const Project& project);
    const SessionUsageSnapshot& snapshot() const { return m_snapshot; }
    bool matchesProvider() const { return m_matches; }
    bool showingDetails() const { return m_showingDetails; }
    bool isRefreshing() const { return m_refreshing; }
    // The compact form's text: "API $1.23", "API N/A", with " *" while incomplete.
    QString compactText() const;
    // The open details popover's view.
    SessionUsageDetails* details() const { return m_details; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void matchesProviderChanged(bool matches);
    void snapshotChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startRefresh();
    void stopRefresh();
    void cycle();
    void apply(const SessionUsageSnapshot& snapshot);
    void toggleDetails();

    Project m_project;
    bool m_expanded;
    std::optional<HarnessProvider> m_provider;
    SessionUsageSnapshot m_snapshot;
    bool m_matches = true;
    bool m_showingDetails = false;
    bool m_refreshing = false;
    bool m_readInFlight = false;
    quint64 m_generation = 0; // a read of an older generation is dropped
    QTimer m_sleep;
    SessionUsageSummary* m_summary = nullptr;
    // Held as a widget: the filter reads it while it is being destroyed, when it is a frame no longer.
    QPointer<QWidget> m_popover;
    SessionUsageDetails* m_details = nullptr;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace mirovanti
