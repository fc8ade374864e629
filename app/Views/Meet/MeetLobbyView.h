#pragma once

#include "app/Meet/MeetLobbyState.h"
#include "app/Models/Project.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class MeetLobbyArt;

// The lobby's two buttons: dimmed while disabled, shrunk a little while
// pressed unless motion is reduced, lifted while hovered.
class MeetPressButton : public QAbstractButton {
public:
    MeetPressButton(bool reduceMotion, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    virtual void paintLabel(QPainter& painter, bool hovered) = 0;

private:
    bool m_reduceMotion;
    bool m_hovered = false;
};

// A project's Meet screen while it has no meeting: the illustration beside
// the invitation, the join controls, the key notice and the recent meetings.
class MeetLobbyView : public QWidget {
    Q_OBJECT
public:
    MeetLobbyView(const Project& project, MeetLobbyState& state, std::function<void(MeetLobbyChoice)> onEnter,
        bool forceReduceMotion, QWidget* parent = nullptr);

    // Opens the Voice settings; the section, which can reach them, sets it.
    std::function<void()> addKey;

    static QString initials(const QString& name);
    static QString recentDetail(const MeetRecentRow& row, const QDateTime& now, const QTimeZone& zone);
    // The signed-in user's full name: the first comma field of their account's GECOS.
    static QString fullUserName();
    // The content's width for the lobby's, and the illustration's share of it.
    static double contentWidth(double lobbyWidth);
    static double artWidth(double contentWidth);

    bool reducesMotion() const;
    MeetLobbyArt* art() const { return m_art; }
    QWidget* textColumn() const { return m_column; }
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QAbstractButton* enterButton() const { return m_enter; }
    QAbstractButton* micButton() const { return m_mic; }
    QLabel* hint() const { return m_hint; }
    QWidget* keyNotice() const { return m_keyNotice; }
    // The texts of the recent section, "No meetings yet" or one per meeting.
    QStringList recentLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A label coloured by a rule, coloured again when the appearance changes.
    void tint(QLabel* label, std::function<QColor()> colour);
    void refresh();
    void refreshRecent();
    void place();
    // Where a driver from outside clicks the buttons.
    void notePlaces();

    MeetLobbyState& m_state;
    std::function<void(MeetLobbyChoice)> m_onEnter;
    bool m_forceReduceMotion;
    QScrollArea* m_scroll;
    QWidget* m_content;
    MeetLobbyArt* m_art;
    QWidget* m_column;
    MeetPressButton* m_enter;
    MeetPressButton* m_mic;
    QLabel* m_hint;
    QWidget* m_keyGap;
    QWidget* m_keyNotice;
    QAbstractButton* m_addKey;
    QVBoxLayout* m_recent;
    std::vector<std::pair<QPointer<QLabel>, std::function<QColor()>>> m_tints;
};

} // namespace mirovanti
