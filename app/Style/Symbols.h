#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace mirovanti {

// Symbol images by the names the design gives them ("magnifyingglass",
// "xmark.circle.fill"), from the bundled icon set; see resources/symbols.

bool hasSymbol(const QString& name);
// The symbol as an icon, black on transparent for a view to tint; a null icon
// for a name the table lacks.
QIcon symbolIcon(const QString& name);
// The symbol filled with the colour, `size` device-independent pixels square;
// a null pixmap for a name the table lacks.
QPixmap symbolPixmap(const QString& name, const QColor& color, qreal size, qreal devicePixelRatio);
// A label holding the symbol in one colour, centred in `room` more than its size.
QLabel* symbolLabel(const QString& name, const QColor& color, qreal size, QWidget* parent, int room = 2);

// A symbol as a widget: in its tint, or in the secondary label colour of its palette.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& name, int size, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    void setTint(const std::optional<QColor>& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    std::optional<QColor> m_tint;
};

} // namespace mirovanti
