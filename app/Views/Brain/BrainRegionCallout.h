#pragma once

#include "core/Harness/ThreadOptions.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QToolButton;
class QVariantAnimation;

namespace mirovanti {

class BrainModel;

// The card of one thread kind beside the brain picture: the kind, the mark
// and model name of its role and, for Codex and Gemini, an effort menu. A
// click, Return or Space, the accessibility action or a drop assigns the
// selected model to the kind.
class BrainRegionCallout : public QWidget {
    Q_OBJECT
public:
    BrainRegionCallout(BrainModel& model, ThreadKind kind, QWidget* parent = nullptr);

    ThreadKind kind() const { return m_kind; }
    void setTint(const QColor& tint);
    const QColor& tint() const { return m_tint; }
    // The border shows the region colour: a valid drag over the card, focus
    // that came from the keyboard, or the kind hovered anywhere on the map.
    bool lit() const;
    qreal borderWidth() const { return lit() ? 2 : 1; }
    // How lit the border is drawn now, 0 to 1: it follows `lit` over 0.2 s.
    qreal presentedLight() const { return m_light; }
    // While a new role's mark and name fade in over the old ones: how far, 0 to 1.
    std::optional<qreal> roleFade() const;
    // Defaults to the desktop's setting.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    // Assigns the selected model, if any.
    void activate();
    // Absent for a Claude role.
    QToolButton* effortMenu() const { return m_effort; }

    static QString title(ThreadKind kind);
    static QString accessibleHint();
    static QString assignActionName();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void followPalette();
    void followLight();
    void setTargeted(bool targeted);

    BrainModel& m_model;
    ThreadKind m_kind;
    QColor m_tint;
    bool m_targeted = false;
    bool m_keyboardFocus = false;
    QToolButton* m_effort;
    bool m_reduceMotion;
    qreal m_light = 0;
    qreal m_lightTarget = 0;
    QVariantAnimation* m_lightFade;
    std::optional<ThreadRole> m_shownRole;
    std::optional<ThreadRole> m_fadingRole; // the role before, fading out
    qreal m_roleFadeValue = 1;
    QVariantAnimation* m_roleFade;
};

} // namespace mirovanti
