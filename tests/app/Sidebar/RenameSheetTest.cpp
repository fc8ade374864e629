// The sheet that asks for a name, driven by keys.
#include "app/Views/Sheets/RenameSheet.h"
#include "tests/support/WidgetPicture.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(RenameSheetKeys, ReturnSavesAnyTextAndEscapeOnlyCloses)
{
    QStringList saved;
    QString presenterText = QStringLiteral("Tools");
    // presenterText plays the presenter: each sheet starts from it and every edit goes back into
    // it, so the text outlives the sheet. Both locals are captured by reference and must outlive
    // the sheets.
    const auto open = [&] {
        auto sheet = std::make_unique<RenameSheet>(QStringLiteral("Rename Area"), presenterText,
                                                   [&](const QString& name) { saved << name; });
        QObject::connect(sheet.get(), &RenameSheet::textEdited, [&](const QString& text) { presenterText = text; });
        sheet->show();
        return sheet;
    };

    auto sheet = open();
    EXPECT_EQ(sheet->field()->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(sheet->field()->width(), 260);
    QTest::keyClick(sheet->field(), Qt::Key_Return); // unchanged, saved all the same
    EXPECT_EQ(saved, QStringList {"Tools"});
    EXPECT_FALSE(sheet->isVisible());

    // The new sheet is built before the assignment destroys the old one.
    sheet = open();
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), QStringLiteral("Lab"));
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // Still the one entry from the first sheet: Escape calls no save.
    EXPECT_EQ(saved, QStringList {"Tools"});
    EXPECT_EQ(presenterText, QStringLiteral("Lab")); // what was typed stays with the presenter

    sheet = open();
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Lab"));
    sheet->field()->clear();
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // Empty text is passed on as it is; refusing it would be up to the receiver.
    EXPECT_EQ(saved, (QStringList {"Tools", ""}));
}
