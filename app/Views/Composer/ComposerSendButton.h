#pragma once

#include <QAbstractButton>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace mirovanti {

class WorkingRing;

// The round button that sends, queues or stops, with a working ring while
// the conversation is busy.
class ComposerSendButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Face {
        bool filled = false;   // tinted (ready or stop) rather than grey
        QString symbol = QStringLiteral("arrow.up");
        bool busy = false;     // draws the working ring
    };

    explicit ComposerSendButton(QColor tint, QWidget* parent = nullptr);
    void setFace(const Face& face);
    const Face& face() const { return m_face; }
    bool showsRing() const;
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    Face m_face;
    WorkingRing* m_ring;
    QGraphicsOpacityEffect* m_ringFade;
    QVariantAnimation* m_busyChange;
};

} // namespace mirovanti
