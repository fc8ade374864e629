#pragma once

// How task views mark the tasks a meeting's agent added: a small chip with
// the agent's label ("Meet" when it has none) and an accent fill that
// flashes once and settles.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;
class QPalette;
class QRectF;

namespace mirovanti::MeetAgentTaskChip {

QString text(const QString& label);
// What assistive technology reads: a label ending in "Meet" as it is,
// otherwise "Added by <label, or the agent> in Meet".
QString accessibleText(const QString& label);
QSizeF size(const QString& label);
void paint(QPainter& painter, QPointF topLeft, const QString& label, const QPalette& palette, qreal devicePixelRatio);

} // namespace mirovanti::MeetAgentTaskChip

namespace mirovanti {

// The chip on its own, for a header; read as one element.
class MeetAgentTaskChipView : public QWidget {
public:
    MeetAgentTaskChipView(const QString& label, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

} // namespace mirovanti

namespace mirovanti {

// The fill behind one marked task: the brand accent at 14 %, fading from
// 0.4 s over 1.6 s to 4.9 %, or at 4.9 % at once under reduced motion. It
// flashes once for as long as its task stays marked, from the time its view is first shown.
class MeetTaskHighlightFill : public QObject {
public:
    static constexpr double flash = 0.14;
    static constexpr double settled = 0.049;
    // The fill's opacity `seconds` after it came on screen.
    static double opacity(double seconds, bool reduceMotion);
    static void paint(QPainter& painter, const QRectF& rect, qreal radius, double opacity);

    // Repaints `view` while it fades.
    explicit MeetTaskHighlightFill(QWidget& view);

    void setMarked(bool marked, bool reduceMotion);
    bool marked() const { return m_marked; }
    double opacity() const;
    bool fading() const { return m_fade.state() == QAbstractAnimation::Running; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startIfShown();

    QPointer<QWidget> m_view;
    bool m_marked = false;
    bool m_reduceMotion = true;
    bool m_started = false;
    QVariantAnimation m_fade;
};

} // namespace mirovanti
