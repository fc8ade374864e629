#pragma once

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace mirovanti {

class HarnessTasksPanel;
class MeetAgentTile;
class MeetControlButton;
class MeetNotesPanel;
class MeetSession;
class MeetStageView;
class MeetYouTile;
class PanelCard;

// A running meeting's room: the top row with the title and the timer, the
// stage, the two tiles and the control strip below it, and beside them the
// notes over the project's tasks, where the tasks the meeting added are
// marked. It reads the session and calls its operations; leaving is the section's.
class MeetRoomView : public QWidget {
    Q_OBJECT
public:
    MeetRoomView(std::shared_ptr<MeetSession> session, std::function<void()> onLeave, bool forceReduceMotion,
        QWidget* parent = nullptr);

    // "--:--" without a start; minutes and seconds, then hours from one hour on.
    static QString elapsed(const std::optional<QDateTime>& start, const QDateTime& now);

    // The notes' height in a side column `height` high, over a task panel whose own height is `tasksHeight`.
    static double notesHeight(double height, bool tasksExpanded, double tasksHeight);
    static constexpr int sideWidth = 380;
    static constexpr int wideSideWidth = 520;

    QLabel* timer() const { return m_timer; }
    // "Connecting…" or "Not connected" while the voice is not ready.
    QLabel* linkLine() const { return m_link; }
    QWidget* reconnectButton() const { return m_reconnect; }
    // Where the stage's "Change Gemini API key" leads; nothing when unset.
    std::function<void()> changeKey;
    QWidget* saving() const { return m_saving; }
    MeetNotesPanel* notes() const { return m_notes; }
    QWidget* sideColumn() const { return m_side; }
    MeetStageView* stage() const { return m_stage; }
    MeetAgentTile* agentTile() const { return m_agent; }
    MeetYouTile* youTile() const { return m_you; }
    // None without a project store.
    HarnessTasksPanel* tasksPanel() const { return m_tasks; }
    // The folded task panel, while it is folded.
    PanelCard* tasksCard() const { return m_tasksCard; }
    bool tasksExpanded() const { return m_tasksExpanded; }
    bool tasksWide() const { return m_tasksWide; }
    void setTasksExpanded(bool expanded);
    void setTasksWide(bool wide);
    // The side column's change of width; it never runs under reduced motion.
    const QVariantAnimation& widthAnimation() const { return m_width; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void tick();
    void placeSide();
    void refreshHighlights();
    // A main column too narrow for the tiles and the strip keeps the strip.
    void fitBottomRow();

    std::shared_ptr<MeetSession> m_session;
    std::function<void()> m_onLeave;
    QLabel* m_timer;
    QWidget* m_live;
    QLabel* m_link;
    QWidget* m_reconnect;
    QLabel* m_count;
    QWidget* m_saving;
    MeetControlButton* m_mic;
    MeetControlButton* m_captions;
    MeetControlButton* m_share;
    MeetControlButton* m_interrupt;
    MeetControlButton* m_leave;
    bool m_reduceMotion;
    MeetStageView* m_stage;
    MeetAgentTile* m_agent;
    MeetYouTile* m_you;
    QHBoxLayout* m_strip;
    MeetNotesPanel* m_notes;
    QWidget* m_side;
    HarnessTasksPanel* m_tasks = nullptr;
    PanelCard* m_tasksCard = nullptr;
    bool m_tasksExpanded = true;
    bool m_tasksWide = false;
    QVariantAnimation m_width;
    QTimer m_ticks;
};

} // namespace mirovanti
