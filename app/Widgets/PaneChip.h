#pragma once

#include <QColor>
#include <QWidget>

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

} // namespace mirovanti
