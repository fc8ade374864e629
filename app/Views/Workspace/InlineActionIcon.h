#pragma once

#include <QAbstractButton>
#include <optional>

class QVariantAnimation;

namespace mirovanti {

// The face and hit area of the workspace header's icon buttons and menus:
// a symbol (and an optional caption) on a rounded square that lights up
// under the pointer, in the accent while the action is the current one.
// With a menu set, a click opens the menu under it.
class InlineActionIcon : public QAbstractButton {
    Q_OBJECT
public:
    InlineActionIcon(const QString& symbol, bool selected = false, const std::optional<QString>& title = std::nullopt,
                     QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setMenu(class QMenu* menu);
    class QMenu* menu() const { return m_menu; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fadeHover(bool in);

    QString m_symbol;
    bool m_selected;
    std::optional<QString> m_title;
    class QMenu* m_menu = nullptr;
    qreal m_hover = 0;
    QVariantAnimation* m_hoverFade;
};

} // namespace mirovanti
