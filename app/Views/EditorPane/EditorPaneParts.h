#pragma once

// Small pieces the editor pane's views are drawn with: a one-line text in a
// label colour that elides where it is told, and a filled dot. Texts are
// plain: a file name never becomes markup.

#include "app/Style/SystemStyle.h"

#include <QWidget>
#include <functional>

namespace mirovanti {

// A colour worked out from the palette each time it is drawn, so views follow light and dark.
using PaneColor = std::function<QColor(const QPalette&)>;
PaneColor paneLabel(LabelLevel level);

class PaneText : public QWidget {
public:
    PaneText(const QString& text, const QFont& font, PaneColor color, QWidget* parent = nullptr,
             Qt::TextElideMode elide = Qt::ElideRight);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // What is drawn: the text, cut to the width.
    const QString& shownText() const { return m_shown; }
    void setColor(PaneColor color);
    void setFont(const QFont& font);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cut();

    QString m_text;
    QString m_shown;
    PaneColor m_color;
    Qt::TextElideMode m_elide;
};

// A filled circle of `diameter` centred in the widget.
class PaneDot : public QWidget {
public:
    PaneDot(qreal diameter, PaneColor color, QSize box, QWidget* parent = nullptr);
    void setColor(PaneColor color);
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_diameter;
    PaneColor m_color;
    QSize m_box;
};

} // namespace mirovanti
