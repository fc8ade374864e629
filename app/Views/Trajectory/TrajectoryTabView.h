#pragma once

// The trajectory tab of the session pane: the followed Claude Code session
// of the project's trajectory store as a control bar (scale, source toggles,
// bookkeeping, totals, search, export, inspector switch), the timeline, the
// log and the inspector beside it. Everything shown comes from the store;
// the tab keeps only its three display settings, shared by every project.

#include "core/Models/TintColor.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "app/Views/Trajectory/TrajectoryTimeline.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;

namespace mirovanti {

class ResizeHandle;
class SegmentedControl;
class SourceToggle;
class TrajectoryInspector;
class TrajectoryLogView;
class TrajectoryStore;

class TrajectoryTabView : public QWidget {
    Q_OBJECT
public:
    static constexpr double inspectorMinimum = 260;
    static constexpr double inspectorMaximum = 620;
    static constexpr double inspectorDefault = 340;

    // A tab without a store (a project on a server) shows the empty state.
    TrajectoryTabView(TrajectoryStore* store, TintColor tint, QWidget* parent = nullptr);

    // 999 → "999", 1000 → "1.0k", 999999 → "1000.0k", 2500000 → "2.5M".
    static QString compactCount(qint64 n);
    // The visible rows as Markdown: a title, then one heading per turn and
    // one line per event with its preview.
    static QString markdown(const std::optional<ClaudeSessionLog>& session, const std::vector<TrajectoryEvent>& events);

    // The stored display settings.
    static TrajectoryScale storedScale();
    static double storedInspectorWidth();
    static bool storedShowsInspector();

    // Withheld, the tab shows its empty state whatever the store follows: the
    // conversation in view has no session yet and the followed one is another's.
    void setWithheld(bool withheld);

    // What is on screen, for tests.
    QWidget* emptyState() const { return m_empty; }
    QWidget* body() const { return m_body; }
    SegmentedControl* scalePicker() const { return m_scale; }
    const std::vector<SourceToggle*>& sourceToggles() const { return m_toggles; }
    QAbstractButton* bookkeepingSwitch() const { return m_chatter; }
    QAbstractButton* inspectorSwitch() const { return m_inspectorSwitch; }
    QAbstractButton* exportButton() const { return m_export; }
    QMenu* exportMenu() const { return m_exportMenu; }
    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* clearSearchButton() const { return m_clearSearch; }
    // The shown stats' values and help texts, left to right.
    QStringList statTexts() const;
    TrajectoryTimeline* timeline() const { return m_timeline; }
    TrajectoryLogView* log() const { return m_log; }
    TrajectoryInspector* inspector() const { return m_inspector; }
    ResizeHandle* inspectorHandle() const { return m_handle; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildControlBar();
    QWidget* buildStats();
    QWidget* buildSearch();
    void refreshSession();
    void refreshEvents();
    void refreshFilters();
    void refreshStats();
    void refreshSelection();
    void dragInspector(double dx);
    void setInspectorShown(bool shown);
    void recolor();

    QPointer<TrajectoryStore> m_store;
    TintColor m_tint;
    double m_inspectorWidth;
    bool m_withheld = false;

    QWidget* m_empty;
    QHBoxLayout* m_barTop = nullptr;
    QHBoxLayout* m_barBottom = nullptr;
    QWidget* m_barLeading = nullptr;
    QWidget* m_barTrailing = nullptr;
    QWidget* m_body = nullptr;
    SegmentedControl* m_scale = nullptr;
    std::vector<SourceToggle*> m_toggles;
    QAbstractButton* m_chatter = nullptr;
    QAbstractButton* m_inspectorSwitch = nullptr;
    QAbstractButton* m_export = nullptr;
    QMenu* m_exportMenu = nullptr;
    QLineEdit* m_search = nullptr;
    QAbstractButton* m_clearSearch = nullptr;
    QWidget* m_clockStat = nullptr;
    QLabel* m_clockValue = nullptr;
    QLabel* m_toolsValue = nullptr;
    QWidget* m_tokensStat = nullptr;
    QLabel* m_tokensValue = nullptr;
    TrajectoryTimeline* m_timeline = nullptr;
    TrajectoryLogView* m_log = nullptr;
    ResizeHandle* m_handle = nullptr;
    TrajectoryInspector* m_inspector = nullptr;
};

} // namespace mirovanti
