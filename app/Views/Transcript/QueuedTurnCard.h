#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace mirovanti {

// A small round button of a symbol on a faint disc, as the queued card and
// the browser controls use them.
class ComposerIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ComposerIconButton(QString symbol, QString help, QWidget* parent = nullptr);
    void setStrength(qreal strength);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_strength = 1;
};

// One message waiting in the conversation's queue: what it says, how many
// files go with it, and send now, edit and remove.
class ComposerText;

class QueuedTurnCard : public QWidget {
    Q_OBJECT
public:
    QueuedTurnCard(QString text, int attachments, QColor tint, std::function<void()> onEdit,
                   std::function<void()> onRemove, std::function<void()> onSendNow, QWidget* parent = nullptr);
    bool isHovering() const { return m_hovering; }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void applyStrength();

    QString m_text;
    QColor m_tint;
    bool m_hovering = false;
    qreal m_hover = 0; // 0 away from the pointer, 1 under it
    ComposerText* m_message; // one line, cut with an ellipsis
    QList<ComposerIconButton*> m_actions;
    QVariantAnimation* m_fade;
};

} // namespace mirovanti
