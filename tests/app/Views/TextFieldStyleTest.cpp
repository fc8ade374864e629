// In dark a text field without the focus still shows where it is: an edge
// and a fill that stand out from the card it sits on.
#include "app/Style/AppPalette.h"

#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(TextFieldStyle, ADarkFieldWithoutTheFocusShowsItsEdgeAndFill)
{
    applyColorScheme(ColorScheme::dark);
    QWidget card;
    QPalette surface = card.palette();
    surface.setColor(QPalette::Window, appSurface(ColorScheme::dark));
    card.setPalette(surface);
    card.setAutoFillBackground(true);
    card.resize(220, 46);
    auto* field = new QLineEdit(&card);
    field->setGeometry(10, 10, 200, 26);
    const QImage shown = card.grab().toImage();
    const int around = shown.pixelColor(2, 2).lightness();
    EXPECT_GT(shown.pixelColor(110, 10).lightness() - around, 20) << "the edge";
    EXPECT_GT(shown.pixelColor(10, 23).lightness() - around, 20) << "the edge";
    EXPECT_GT(shown.pixelColor(110, 23).lightness() - around, 5) << "the fill";
    applyColorScheme(ColorScheme::light);
}
