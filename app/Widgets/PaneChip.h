#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QPainter;

namespace mirovanti {

// The content of the small pill buttons in pane headers: a symbol and a
// label, in the tint while on and in the secondary colour otherwise. It has
// no background: the header's button draws the capsule around it.
class PaneChip : public QWidget {
public:
    PaneChip(QString symbol, QString label, QColor tint, bool isOn, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    const QString& label() const { return m_label; }
    bool isOn() const { return m_isOn; }
    void set(QString symbol, QString label, bool isOn);
    // The colour symbol and label are drawn in.
    QColor ink() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_label;
    QColor m_tint;
    bool m_isOn;
};

// The capsule behind a pane chip: the primary colour at 3.5 %, edged by the
// tint at 40 % while on, by the primary colour at 5 % while off.
void paintPaneChipShell(QPainter& painter, const QRectF& rect, const QColor& tint, bool isOn, const QPalette& palette);

// A pane header's pill button: a PaneChip in the pane chip shell.
class PaneChipButton : public QAbstractButton {
    Q_OBJECT
public:
    PaneChipButton(const QString& symbol, const QString& label, QColor tint, QWidget* parent = nullptr);
    PaneChip* chip() const { return m_chip; }
    // Symbol, label and whether chip and shell are on.
    void set(const QString& symbol, const QString& label, bool isOn);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PaneChip* m_chip;
    QColor m_tint;
    bool m_hovered = false;
};

} // namespace mirovanti
