#pragma once

#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <optional>

namespace mirovanti {

// A push button drawn as the app draws its actions: bordered (a faint fill
// inside a fine edge) or prominent (filled with a project's tint or the
// brand's accent), with an optional symbol before its title, in three sizes.
class ActionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { small, regular, large };
    enum class Style { bordered, tinted, accent };

    ActionButton(const QString& title, Size size, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    // Filled with the tint's colour.
    void setTint(TintColor tint);
    // Filled with the brand's accent.
    void setAccent();
    // A symbol by its design name, drawn before the title.
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolSize() const;

    Size m_size;
    Style m_style = Style::bordered;
    TintColor m_tint = TintColor::gray;
    QString m_symbol;
};

} // namespace mirovanti
