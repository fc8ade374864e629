// The small controls every project settings page is built from.
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/ProjectSettingsPillButton.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/support/WidgetPicture.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Polishing and draining events first applies the style and any pending layout, so the grab shows
// the settled control. One fixed pixel format lets pictures be compared channel by channel.
QImage controlPicture(QWidget& widget)
{
    widget.ensurePolished();
    QApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The mean difference of two pictures of one size, per channel, 0 to 255.
double pictureDistance(const QImage& one, const QImage& other)
{
    // The size of the first picture bounds both loops, so the other must be at least as large.
    // Absolute differences are summed so that a brighter pixel cannot cancel a darker one.
    double total = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb p = one.pixel(x, y);
            const QRgb q = other.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                   + std::abs(qAlpha(p) - qAlpha(q));
        }
    // The 4 stands for the red, green, blue and alpha channels. If each pixel differs by 8 in one
    // channel only, the result is 8 / 4 = 2. A picture without pixels would divide zero by zero.
    return total / (4.0 * one.width() * one.height());
}

} // namespace

TEST(ProjectSettingsControls, ARowDrawsItsHairlineUnlessItIsTheLast)
{
    QWidget card;
    auto* column = new QVBoxLayout(&card);
    column->setContentsMargins(0, 0, 0, 0);
    // This row has a detail but no control, and the next one has a control but no detail, so both
    // optional parts are tested as absent.
    auto* first = new ProjectSettingsRow(QStringLiteral("Folder"), QStringLiteral("Where the project lives"), nullptr, {});
    auto* last = new ProjectSettingsRow(QStringLiteral("Pinned"), {}, new QLabel(QStringLiteral("Yes")), {.last = true});
    column->addWidget(first);
    column->addWidget(last);
    card.resize(420, 140);
    card.show();
    // The layout must have run before the geometry below means anything.
    QApplication::processEvents();
    ASSERT_NE(first->hairline(), nullptr);
    EXPECT_EQ(first->hairline()->height(), 1);
    EXPECT_EQ(first->hairline()->width(), first->width());
    // QRect::bottom() is the last row of pixels inside the rectangle, not the one after it. In a
    // row 60 high, a line one pixel high at y 59 has its bottom at 59, which is 60 - 1.
    EXPECT_EQ(first->hairline()->geometry().bottom(), first->height() - 1) << "below the row";
    // Parts a row doesn't need are reported as null pointers, not as hidden widgets, so whoever
    // asks for them has to check.
    EXPECT_EQ(last->hairline(), nullptr);
    EXPECT_EQ(last->detailLabel(), nullptr);
    EXPECT_GE(last->height(), 48) << "a row without detail keeps its height";
}

TEST(ProjectSettingsControls, MonospacedTitleAndDetailSwitchOnlyTheirOwnText)
{
    struct Case {
        bool monoTitle;
        bool monoDetail;
    };
    // All four combinations run because the two mixed ones would catch flags that are swapped or
    // that change both labels.
    for (const Case entry : {Case {false, false}, Case {true, false}, Case {false, true}, Case {true, true}}) {
        ProjectSettingsRow row(QStringLiteral("~/work/shop"), QStringLiteral("main · 3 changed"), nullptr,
                               {.monoTitle = entry.monoTitle, .monoDetail = entry.monoDetail});
        // The monospaced sizes are smaller than the system ones: 12.5 against 13 for the title,
        // 10.5 against 11.5 for the detail.
        EXPECT_EQ(row.titleLabel()->font(), entry.monoTitle ? monospacedFont(12.5) : systemFont(13))
            << entry.monoTitle << entry.monoDetail;
        EXPECT_EQ(row.detailLabel()->font(), entry.monoDetail ? monospacedFont(10.5) : systemFont(11.5))
            << entry.monoTitle << entry.monoDetail;
    }

    // The detail stops after two lines and keeps the rest in its tooltip; the title wraps on.
    const QString longText = QStringLiteral("word ").repeated(80);
    // 80 repeats of a five-character piece make 400 characters, far more than three lines at a
    // width of 300, so both the cut and the wrapping are forced.
    ProjectSettingsRow row(longText, longText, nullptr, {});
    row.resize(300, 400);
    row.show();
    QApplication::processEvents();
    EXPECT_LE(row.detailLabel()->height(), 2 * row.detailLabel()->fontMetrics().lineSpacing());
    EXPECT_EQ(row.detailLabel()->toolTip(), longText);
    EXPECT_GT(row.titleLabel()->height(), 3 * row.titleLabel()->fontMetrics().lineSpacing());
}

TEST(ProjectSettingsControls, ASegmentedControlWithNoMatchingValueSelectsNothing)
{
    const QStringList values {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("gemini")};
    // "codex" is found at index 1. "none" is not in the list, so indexOf gives -1, and the control
    // must take that as no selection.
    for (const QString& bound : {QStringLiteral("codex"), QStringLiteral("none")}) {
        SegmentedControl control({QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Gemini")});
        control.resize(300, 26);
        control.setCurrentIndex(int(values.indexOf(bound)));
        control.show();
        const QImage picture = controlPicture(control);
        // Left of each label, where only the segment's own fill shows.
        QList<QRgb> fills;
        // Reading one pixel per segment is enough to tell a selected fill from an unselected one
        // without knowing either colour.
        for (int index = 0; index < 3; ++index) {
            const QRectF segment = control.segmentRect(index);
            // The point lies 6 in from the left edge at mid-height, clear of the label. The
            // control's own coordinates are used directly as picture pixels.
            fills << picture.pixel(int(segment.left() + 6), int(segment.center().y()));
        }
        if (bound == QLatin1String("none")) {
            EXPECT_EQ(control.currentIndex(), -1);
            EXPECT_EQ(fills[0], fills[1]);
            // Three equal fills mean that no segment is drawn as selected, which the index of -1
            // alone wouldn't prove.
            EXPECT_EQ(fills[1], fills[2]);
        } else {
            EXPECT_EQ(control.currentIndex(), 1);
            EXPECT_NE(fills[1], fills[0]);
            EXPECT_EQ(fills[0], fills[2]);
        }
    }
}

TEST(ProjectSettingsControls, ASwitchFlipsOnAClickAndIsACheckBoxNamedByItsLabel)
{
    SwitchButton toggle(QStringLiteral("Profile connectors"));
    toggle.show();
    bool bound = false;
    // The lambda keeps the last value the signal carried, so the checks below see what a listener
    // would be told and not just the button's own state.
    QObject::connect(&toggle, &QAbstractButton::toggled, [&](bool on) { bound = on; });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(bound);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(bound);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Profile connectors"));
    // The accessible object was fetched while the switch was off. This third click turns it on, so
    // the check below shows that the state is read live.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(accessible->state().checked);
}

TEST(ProjectSettingsControls, AnIconButtonTurnsItsSymbolAboutItsCentre)
{
    ProjectSettingsIconButton upright(QStringLiteral("arrow.up.right"), QStringLiteral("Open"));
    ProjectSettingsIconButton turned(QStringLiteral("arrow.up.right"), QStringLiteral("Open"));
    turned.setRotation(90);
    EXPECT_EQ(turned.rotation(), 90);
    EXPECT_EQ(turned.toolTip(), QStringLiteral("Open"));
    EXPECT_EQ(turned.accessibleName(), QStringLiteral("Open"));
    upright.show();
    turned.show();
    const QImage uprightPicture = controlPicture(upright);
    const QImage turnedPicture = controlPicture(turned);
    // With y pointing down, a positive angle turns clockwise. The conversion afterwards restores
    // the format of the other pictures, which transformed() may change.
    const QImage quarterTurn = uprightPicture.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_ARGB32);
    // pictureDistance relies on equal sizes, so the test stops here if they differ.
    ASSERT_EQ(quarterTurn.size(), turnedPicture.size());
    // The arrow now points down and to the right: the upright picture turned a quarter clockwise.
    EXPECT_LT(pictureDistance(turnedPicture, quarterTurn), 4.0);
    // The turned arrow must be far closer to the quarter turn than to the upright one: at a
    // distance of 2 from the former, it needs more than 7 from the latter. The + 1 makes two blank
    // pictures fail, since 0 is not greater than 1.
    EXPECT_GT(pictureDistance(turnedPicture, uprightPicture), 3 * pictureDistance(turnedPicture, quarterTurn) + 1);

    bool clicked = false;
    QObject::connect(&turned, &QAbstractButton::clicked, [&] { clicked = true; });
    // The point (2, 2) lies in the corner, away from the centred symbol.
    QTest::mouseClick(&turned, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(clicked) << "the whole square takes the click";
}

TEST(ProjectSettingsControls, PillsAndIconButtonsAreTwentyEightHigh)
{
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    auto* pill = new ProjectSettingsPillButton(QStringLiteral("Sign in\u2026"), QString(), std::nullopt);
    auto* symbolPill = new ProjectSettingsPillButton(QStringLiteral("Open"), QStringLiteral("arrow.up.right"), Brand::accent);
    auto* icon = new ProjectSettingsIconButton(QStringLiteral("trash"), QStringLiteral("Remove"));
    // The list type is spelled out because the pointers have different classes, from which no
    // common type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*> {pill, symbolPill, icon})
        line->addWidget(control);
    row.show();
    EXPECT_EQ(pill->height(), 28);
    EXPECT_EQ(symbolPill->height(), 28);
    EXPECT_EQ(icon->size(), QSize(28, 28));
    saveWidgetPictures(row, QStringLiteral("project-settings-pills"));
}

TEST(ProjectSettingsControls, AStatusLineIsADotOfItsColourAndPlainText)
{
    // The text holds markup on purpose: a label that guessed its format would show it in italics
    // and drop the tags.
    ProjectSettingsStatusText status(QStringLiteral("<i>Signed in</i> as al@example.com"), QColor(52, 199, 89));
    EXPECT_EQ(status.text(), QStringLiteral("<i>Signed in</i> as al@example.com"));
    EXPECT_EQ(status.color(), QColor(52, 199, 89));
    const auto* label = status.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    QWidget card;
    auto* column = new QVBoxLayout(&card);
    column->addWidget(new ProjectSettingsStatusText(QStringLiteral("Connected"), QColor(52, 199, 89)));
    column->addWidget(new ProjectSettingsStatusText(QStringLiteral("Needs sign-in"), QColor(255, 149, 0)));
    auto* spinner = new ProjectSettingsIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"));
    // The turned button sits in the saved picture beside the status lines and a fully monospaced
    // row, so that one picture shows these controls together.
    spinner->setRotation(90);
    column->addWidget(spinner);
    column->addWidget(new ProjectSettingsRow(QStringLiteral("/Users/al/work/shop"), QStringLiteral("main · clean"),
                                             new SwitchButton(QStringLiteral("Pinned")),
                                             {.monoTitle = true, .monoDetail = true, .last = true}));
    card.resize(380, 220);
    card.show();
    test::saveWidgetPictures(card, QStringLiteral("project-settings-controls"));
}
