// After a message box closes, the window it was over has the keyboard again.

#include "app/Widgets/AlertKeyboard.h"
#include "app/Widgets/AppWindows.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

struct AlertOver {
    const char* name;
    bool parented; // shown over the window, or over none
};

// gtest finds this by the type's namespace and prints the row's name in failures in place of its
// raw bytes.
void PrintTo(const AlertOver& row, std::ostream* out)
{
    *out << row.name;
}

class AlertKeyboardTest : public testing::TestWithParam<AlertOver> {};

} // namespace

TEST_P(AlertKeyboardTest, TheWindowTakesTheKeyboardBackWhenAMessageBoxCloses)
{
    // A static runs once per process, so the second row does not install the handler again. The
    // comma only gives the void call a value to store.
    static const bool installed = (returnKeyboardAfterAlerts(*qApp), true);
    (void)installed;
    QMainWindow window;
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.resize(400, 300);
    // A box without a parent does not say which window it was over, so the main window is
    // registered for that row.
    AppWindows::shared().setMainWindow(&window);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Activation takes effect later; the window must really be active first, or there would be no
    // keyboard to give back.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }));

    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Mirovanti"), QStringLiteral("Something failed."),
                                QMessageBox::Ok, GetParam().parented ? &window : nullptr);
    // The box deletes itself on closing, so it must not be used after the Return key, which
    // presses OK.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == box; }));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }))
        << "no window has the keyboard";
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The window lives on this test's stack and the registry is shared, so the pointer must not
    // stay behind.
    AppWindows::shared().setMainWindow(nullptr);
}

// The row's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, AlertKeyboardTest,
                         testing::Values(AlertOver {"overTheWindow", true}, AlertOver {"overNone", false}),
                         [](const auto& info) { return std::string(info.param.name); });
