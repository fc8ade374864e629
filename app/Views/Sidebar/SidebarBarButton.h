#pragma once

#include <QAbstractButton>

namespace mirovanti {

// A button of the sidebar's bottom bar: a symbol and a label on a faint
// capsule; the label brightens under the pointer.
class SidebarBarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarBarButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
};

} // namespace mirovanti
