#pragma once

#include <QProxyStyle>

namespace mirovanti {

// The Fusion style with what the app's dark appearance needs on top: Fusion
// draws a text field's edge a shade darker than the window and fills it with
// the base colour, both lost on the app's dark surfaces until the field has
// the focus. In dark a field keeps a faint fill and a visible edge.
class AppStyle : public QProxyStyle {
public:
    AppStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace mirovanti
