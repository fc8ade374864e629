#pragma once

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace mirovanti {

class MeetControlButton;
class MeetNotesPanel;
class MeetSession;

// A running meeting's room: the top row with the title and the timer, the
// stage, the control strip and the notes beside them. It reads the session
// and calls its operations; leaving is the section's.
class MeetRoomView : public QWidget {
    Q_OBJECT
public:
    MeetRoomView(std::shared_ptr<MeetSession> session, std::function<void()> onLeave, bool forceReduceMotion,
        QWidget* parent = nullptr);

    // "--:--" without a start; minutes and seconds, then hours from one hour on.
    static QString elapsed(const std::optional<QDateTime>& start, const QDateTime& now);

    QLabel* timer() const { return m_timer; }
    QWidget* saving() const { return m_saving; }
    MeetNotesPanel* notes() const { return m_notes; }
    QWidget* sideColumn() const { return m_side; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void tick();

    std::shared_ptr<MeetSession> m_session;
    std::function<void()> m_onLeave;
    QLabel* m_timer;
    QWidget* m_saving;
    MeetControlButton* m_mic;
    MeetControlButton* m_captions;
    MeetControlButton* m_share;
    MeetControlButton* m_interrupt;
    MeetControlButton* m_leave;
    MeetNotesPanel* m_notes;
    QWidget* m_side;
    QTimer m_ticks;
};

} // namespace mirovanti
