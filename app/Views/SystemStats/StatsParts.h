#pragma once

#include "app/Views/SystemStats/StatsFormats.h"

#include <QFont>
#include <QPolygonF>
#include <QWidget>
#include <vector>

class QVariantAnimation;

namespace mirovanti {

// One line of text in a font and one of the statistics' colours, taken from
// the palette when drawn so it follows the appearance.
class StatsText : public QWidget {
public:
    StatsText(const QFont& font, StatsColor color, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    StatsColor color() const { return m_color; }
    // Each repaints only when it changes something.
    void setText(const QString& text);
    void setColor(StatsColor color);
    void setTextFont(const QFont& font);
    // Drawn at this share of the colour's opacity.
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    StatsColor m_color;
    QString m_text;
    qreal m_opacity = 1;
};

// A bar 4 points high across its width: a track and, from its leading edge,
// the share filled in the tint, at least a 2-point stub. A change of share
// moves the fill with a 0.35 s ease-out; nothing runs while it rests.
class StatsMeter : public QWidget {
public:
    explicit StatsMeter(QWidget* parent = nullptr);

    // The filled width on a track `track` wide.
    static qreal filledWidth(double fraction, qreal track);

    double fraction() const { return m_target; }
    StatsColor tint() const { return m_tint; }
    bool isMoving() const;
    void setFraction(double fraction, StatsColor tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_motion;
    double m_target = 0;
    double m_shown = 0;
    StatsColor m_tint = StatsColor::green;
    bool m_set = false;
};

// The CPU history as one open line, 44 × 16 points: the newest 24 values
// across the full width, 0 on the bottom edge and 1 on the top.
class StatsSparkline : public QWidget {
public:
    static constexpr std::size_t drawnValues = 24;

    explicit StatsSparkline(QWidget* parent = nullptr);

    // The line's points in a frame of `size`; none for fewer than two values.
    static QPolygonF points(const std::vector<double>& values, const QSizeF& size);

    void setValues(const std::vector<double>& values, StatsColor tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_values;
    StatsColor m_tint = StatsColor::green;
};

} // namespace mirovanti
