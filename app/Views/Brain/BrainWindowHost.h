#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace mirovanti {

class BrainPresentation;
class MirovantiBrain;

// The brain window laid over the whole of the main window's content. It
// grows out of the point it was opened from with a spring and shrinks back
// into it when closed; with reduced motion it only fades.
class BrainWindowTransition : public QWidget {
    Q_OBJECT
public:
    // `anchor` is a point of the window as fractions of its width and height,
    // from the top left; `behind` is what the window showed before.
    BrainWindowTransition(const QUuid& projectID, QPointF anchor, std::function<void(const QString&)> accounts,
                          std::function<void()> dismissed, QPixmap behind, QWidget* parent);

    const QUuid& projectID() const { return m_projectID; }
    QPointF anchor() const { return m_anchor; }
    MirovantiBrain* brain() const { return m_brain; }
    // Shrinks and fades the window, then runs `dismissed`; a close under way
    // ignores another.
    void requestClose();
    bool isClosing() const { return m_closing; }
    // What is drawn now: the scale around the anchor and the opacity.
    qreal presentedScale() const;
    qreal presentedOpacity() const;
    // The spring in, and the ease out once a close began.
    QVariantAnimation* openAnimation() const { return m_open; }
    QVariantAnimation* closeAnimation() const { return m_close; }
    // How long the close takes to the dismissal, in milliseconds.
    int closeDelay() const { return m_reduceMotion ? 100 : 260; }

    static constexpr qreal startScale = 0.06;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Cover;
    void paintCover(QPainter& painter) const;
    void start();

    QUuid m_projectID;
    QPointF m_anchor;
    std::function<void()> m_dismissed;
    QPixmap m_behind;
    QPixmap m_snapshot;
    MirovantiBrain* m_brain;
    Cover* m_cover;
    QVariantAnimation* m_open;
    QVariantAnimation* m_close;
    qreal m_progress = 0;
    bool m_reduceMotion;
    bool m_closing = false;
};

// Installs the brain window over the content of the anchor's window (below a
// main window's menu bar) while the presentation names a project, and takes
// it away when it names none; the focus goes back where it was.
class BrainWindowHost : public QObject {
    Q_OBJECT
public:
    BrainWindowHost(BrainPresentation& presentation, QWidget& anchor, std::function<void(const QString&)> accounts,
                    QObject* parent = nullptr);
    ~BrainWindowHost() override;

    BrainWindowTransition* overlay() const { return m_overlay; }
    // Does nothing when the overlay of the project shown is installed.
    void update();
    void removeOverlay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrainPresentation& m_presentation;
    QWidget& m_anchor;
    std::function<void(const QString&)> m_accounts;
    QPointer<BrainWindowTransition> m_overlay;
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_previousFocus;
    std::optional<QUuid> m_currentID;
};

} // namespace mirovanti
