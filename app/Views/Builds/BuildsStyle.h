#pragma once

// The small pieces the Builds & tests views share: a coloured dot, a
// borderless text button and the elapsed-time clock.

#include "app/Style/ComposerStyle.h"

#include <QAbstractButton>
#include <QWidget>

namespace mirovanti {

// A filled dot whose colour is worked out from the palette at every paint.
class BuildDot : public QWidget {
    Q_OBJECT
public:
    BuildDot(ComposerText::Color color, int diameter, QWidget* parent = nullptr);
    void setColor(ComposerText::Color color);
    QColor color() const { return m_color(this); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComposerText::Color m_color;
};

// A plain button: a soft rounded backdrop while the pointer is over it or it
// is pressed, and while it has the keyboard's focus (not the window's).
class BuildPlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BuildPlainButton(QWidget* parent = nullptr);

protected:
    void paintBackdrop(QPainter& painter, const QColor& color) const;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_keyboardFocus = false;
};

// A borderless button that is only its text.
class BuildTextButton : public BuildPlainButton {
    Q_OBJECT
public:
    BuildTextButton(const QString& text, ComposerText::Color color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComposerText::Color m_color;
};

namespace BuildsStyle {
// "0:07", "12:34", "1:02:03".
QString elapsedText(qint64 seconds);
// The card behind a job row and the load row.
QColor cardColor(const QWidget* widget);
// Green, orange or red as the machine's load stands to its cores.
QColor loadColor(double load, int cores, const QPalette& palette);
} // namespace BuildsStyle

} // namespace mirovanti
