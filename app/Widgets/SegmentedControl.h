#pragma once

#include <QStringList>
#include <QWidget>

namespace mirovanti {

// A row of exclusive choices drawn as one control, the chosen one raised.
// Clicks and the arrow keys choose.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& choices, QWidget* parent = nullptr);

    QStringList choices() const { return m_choices; }
    int currentIndex() const { return m_current; }
    // Chooses without announcing it; -1 chooses nothing.
    void setCurrentIndex(int index);
    // A choice marked live (a dot beside its label); -1 marks none.
    int markedIndex() const { return m_marked; }
    void setMarkedIndex(int index);

    QSize sizeHint() const override;
    // Where a choice is drawn, in the control's coordinates.
    QRectF segmentRect(int index) const;

Q_SIGNALS:
    // The person chose, also the choice already made (as a combo box's activated).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);

    QStringList m_choices;
    int m_current = -1;
    int m_marked = -1;
};

} // namespace mirovanti
