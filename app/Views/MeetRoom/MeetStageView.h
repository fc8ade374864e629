#pragma once

#include "app/Web/BrowserPointer.h"

#include <QEasingCurve>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace mirovanti {

class BrowserSurface;
class MeetSession;
struct Project;

// The room's stage: whether the browser is shared and who drives it, the
// shared browser with what the agent points at, or the listening orb with
// the agent's offer to share; and the latest caption. Text from the model
// and the project is shown as plain text.
class MeetStageView : public QWidget {
    Q_OBJECT
public:
    // `capabilitiesOverride`, when given, answers the host check instead of the host.
    MeetStageView(MeetSession& session, bool reduceMotion,
        std::optional<QSet<QString>> capabilitiesOverride = std::nullopt, QWidget* parent = nullptr);

    // Whether the project's host is too old for the agent's pointer.
    static QFuture<bool> hostNeedsUpdate(const Project& project, const std::optional<QSet<QString>>& capabilities);
    // The host's display name, "server" for an unknown one.
    static QString hostName(const Project& project);
    static QString tabCount(int tabs);
    static QString pointerText(const BrowserPointer::Mark& mark);

    // Where the key is changed, from the link under "Not connected"; nothing when unset.
    std::function<void()> changeKey;
    QLabel* changeKeyLink() const { return m_changeKey; }

    // What the stage shows, for readers of the view.
    QString badgeText() const;
    bool showsDriving() const;
    // Empty while the notice is hidden.
    QString hostNotice() const;
    // Empty while the browser is not shared.
    QString tabCountText() const;
    BrowserSurface* surface() const { return m_surface; }
    QWidget* offerCard() const { return m_offer; }
    // Empty while no chip shows.
    QString pointerChipText() const;
    // Empty while no strip shows; its lines as drawn.
    QString captionText() const;
    int captionLines() const;
    // The latest part coming in or going out (the offer, the pointer, the
    // driving mark or the caption) while it moves; none at rest and always under reduced motion.
    QVariantAnimation* entrance() const { return m_entrance; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshPage();
    void checkHost();
    // Shows or hides a part; with motion it comes in from, or goes out to,
    // faded, shifted and scaled; `again` brings a shown part in once more.
    void transition(QWidget* part, bool shown, bool again, int ms, const QEasingCurve& curve, QPointF shift = {},
        qreal scale = 1);
    // Shown and not on its way out.
    bool isShown(const QWidget* part) const;

    QPointer<MeetSession> m_session;
    bool m_reduceMotion;
    std::optional<QSet<QString>> m_capabilitiesOverride;
    bool m_needsUpdate = false;
    bool m_checked = false;

    QWidget* m_badge;
    QWidget* m_driving;
    QLabel* m_notice;
    QLabel* m_tabs;
    QAbstractButton* m_stop;
    QAbstractButton* m_share;
    QStackedLayout* m_pages;
    QWidget* m_listening;
    QLabel* m_listeningText;
    QLabel* m_changeKey;
    QWidget* m_offer;
    QWidget* m_browserPage;
    BrowserSurface* m_surface = nullptr;
    QWidget* m_pointer;
    QWidget* m_caption;
    QPointer<QVariantAnimation> m_entrance;
};

} // namespace mirovanti
