#pragma once

// The buttons of the Tasks pane and the tasks card: the square header
// button, a filled button with a symbol and a title, and a text-only button.

#include "app/Views/TaskViews/TaskComponents.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QMargins>

namespace mirovanti {

// 24 × 22 points, the whole of it taking clicks: the symbol at 11 pt in the
// tint while on (the accent without one) and in the secondary colour while
// off, on a rounded ground of the tint at 14 % while on.
class TaskHeaderButton : public PlainButton {
    Q_OBJECT
public:
    TaskHeaderButton(const QString& symbolName, const QString& help, std::optional<TaskColor> tint = std::nullopt,
        QWidget* parent = nullptr);
    void setSymbol(const QString& symbolName, const QString& help);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    const QString& symbolName() const { return m_symbol; }
    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<TaskColor> m_tint;
    bool m_on = false;
};

// A symbol and a title in the text colour on a rounded ground of the fill colour.
class TaskFilledButton : public PlainButton {
    Q_OBJECT
public:
    TaskFilledButton(const QString& symbolName, const QString& title, const QFont& font, TaskColor text,
        TaskColor fill, QMargins padding, qreal radius, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    TaskColor m_text;
    TaskColor m_fill;
    QMargins m_padding;
    qreal m_radius;
};

// A title alone in a colour, as a chromeless button.
class TaskTextButton : public PlainButton {
    Q_OBJECT
public:
    TaskTextButton(const QString& title, const QFont& font, TaskColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskColor m_color;
};

} // namespace mirovanti
