#pragma once

#include "app/Meet/MeetLobbyState.h"
#include "app/Models/Project.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimeZone>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class MeetLobbyArt;

// The lobby's two buttons: dimmed while disabled, shrunk a little while
// pressed unless motion is reduced, lifted while hovered. The changes ease
// out over 0.12 s, at once under reduced motion.
class MeetPressButton : public QAbstractButton {
public:
    MeetPressButton(bool reduceMotion, QWidget* parent = nullptr);

    // What is drawn at this moment: the scale, the opacity and the lift (0 to 1) of the label.
    qreal shownScale() const;
    qreal shownOpacity() const;
    qreal shownLift() const { return m_shown.lift; }
    QVariantAnimation& easing() { return m_easing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // `lift` 0 to 1: how far the hover has raised the label's brightness.
    virtual void paintLabel(QPainter& painter, qreal lift) = 0;

private:
    struct Look {
        qreal pressed = 0;
        qreal enabled = 1;
        qreal lift = 0;
    };
    void follow();

    bool m_reduceMotion;
    bool m_hovered = false;
    Look m_from;
    Look m_target;
    Look m_shown;
    QVariantAnimation m_easing;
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
    // The link that opens the Voice settings, in the palette's link colour.
    static QString changeKeyLink(const QPalette& palette);
    static QString recentDetail(const MeetRecentRow& row, const QDateTime& now, const QTimeZone& zone);
    // The widths a recent line gives its title and its detail, 8 apart, when they need `title` and
    // `detail`: when both cannot fit, neither takes more than half unless the other needs less.
    static std::pair<double, double> recentRooms(double title, double detail, double available);
    // The signed-in user's full name: the first comma field of their account's GECOS.
    static QString fullUserName();
    // The content's width for the lobby's, and the illustration's share of it (none where the
    // illustration gives way: a lobby too narrow for it beside the texts shows the texts alone).
    static double contentWidth(double lobbyWidth);
    static double artWidth(double contentWidth);
    static bool showsArt(double lobbyWidth);

    bool reducesMotion() const;
    MeetLobbyArt* art() const { return m_art; }
    QWidget* textColumn() const { return m_column; }
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QAbstractButton* enterButton() const { return m_enter; }
    QAbstractButton* micButton() const { return m_mic; }
    QLabel* hint() const { return m_hint; }
    QWidget* keyNotice() const { return m_keyNotice; }
    // "Change Gemini API key", while a key is saved.
    QLabel* changeKey() const { return m_changeKey; }
    // The texts of the recent section, "No meetings yet" or one per meeting.
    QStringList recentLines() const;
    // The entrance: runs once, at the first showing, unless motion is reduced.
    QVariantAnimation& entrance() { return m_entrance; }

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
    void startEntrance();
    // Draws the entrance as it is `ms` after its start.
    void showEntrance(qreal ms);
    void endEntrance();

    // What comes in, when and how: the whole content, a how-it-works row or a recent line.
    struct Entering {
        QPointer<QWidget> widget;
        enum Kind { content, row, line } kind;
        int index = 0;
    };
    void enters(QWidget* widget, Entering::Kind kind, int index = 0);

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
    QLabel* m_changeKey = nullptr;
    QVBoxLayout* m_recent;
    std::vector<std::pair<QPointer<QLabel>, std::function<QColor()>>> m_tints;
    std::vector<Entering> m_entering;
    QVariantAnimation m_entrance;
    bool m_appeared = false;
};

} // namespace mirovanti
