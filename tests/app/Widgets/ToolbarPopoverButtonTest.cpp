// The toolbar popover button driven by clicks: opening, closing, fresh
// content, inactive windows, a change of context, and a close after it went.

#include "app/Widgets/ToolbarPopoverButton.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The window owns the button, hence the plain pointer. The counters tell what a click led to: a
// new popover body, or a click that slipped through to the inner control.
class ToolbarPopoverButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A label with a control inside: the popover button takes its clicks.
        auto* label = new QWidget;
        auto* row = new QVBoxLayout(label);
        row->setContentsMargins(8, 4, 8, 4);
        inner = new QPushButton(QStringLiteral("Claude · work"), label);
        row->addWidget(inner);
        QObject::connect(inner, &QPushButton::clicked, [this] { ++innerClicks; });
        button = new ToolbarPopoverButton(label, &window);
        button->move(20, 20);
        // Hands over a way to build the content and builds nothing yet: the first click of a test
        // still gets "Built 1".
        button->update([this](std::function<void()> close) { return content(std::move(close)); });
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // No layout manages the button, so it is given its preferred size by hand.
        button->resize(button->sizeHint());
    }

    // Numbers each body, so a test can tell a new popover from a kept one, and keeps the latest
    // close action for tests to call as the content would.
    QWidget* content(std::function<void()> close)
    {
        ++builds;
        closeAction = std::move(close);
        auto* body = new QLabel(QStringLiteral("Built %1").arg(builds));
        body->setMargin(12);
        return body;
    }

    // A click as the window system delivers it, so an open popover sees it first.
    void click(QWidget* target = nullptr)
    {
        // Without a target the click goes to the popover button.
        target = target ? target : button;
        QWindow* handle = window.windowHandle();
        // The click is sent to the window, so the target's centre is converted to window
        // coordinates. A 100 by 30 button at (20, 20) is clicked at (69, 34).
        const QPoint at = handle->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    QWidget window;
    ToolbarPopoverButton* button = nullptr;
    QPushButton* inner = nullptr;
    int builds = 0;
    int innerClicks = 0;
    std::function<void()> closeAction;
};

// A missing popover or label gives an empty text, so the comparison fails instead of reading
// through null.
QString shownText(QWidget* popover)
{
    const QLabel* label = popover ? popover->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

} // namespace

TEST_F(ToolbarPopoverButtonTest, ClicksOpenCloseAndOpenANewPopover)
{
    click();
    ASSERT_TRUE(button->presenter().isShown());
    QWidget* first = button->presenter().popover();
    EXPECT_EQ(shownText(first), QStringLiteral("Built 1"));
    // The popover opens below the button: its top is compared with the button's lower edge in
    // screen coordinates.
    EXPECT_GE(first->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());

    // The same click reaches the open popover and the button under it. It must only close: if the
    // button opened again in answer, a second body would be built.
    click();
    EXPECT_FALSE(button->presenter().isShown());
    EXPECT_EQ(builds, 1);

    click();
    ASSERT_TRUE(button->presenter().isShown());
    // Built anew (a pointer compare would not tell: the new one may take the old one's memory).
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(shownText(button->presenter().popover()), QStringLiteral("Built 2"));
    // The control inside the label never got a click.
    EXPECT_EQ(innerClicks, 0);
    saveWidgetPictures(*button->presenter().popover(), QStringLiteral("toolbar-popover"));
}

TEST_F(ToolbarPopoverButtonTest, TheContentsCloseActionClosesIt)
{
    click();
    ASSERT_TRUE(button->presenter().isShown());
    closeAction();
    EXPECT_FALSE(button->presenter().isShown());
    // Closing from inside must leave the button ready, so that the very next click opens and is
    // not taken for a closing one.
    click();
    EXPECT_TRUE(button->presenter().isShown());
}

TEST_F(ToolbarPopoverButtonTest, AClickInAnInactiveWindowOpensIt)
{
    QWidget other;
    other.resize(100, 100);
    other.move(400, 0);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Without this the test could pass on an active window and show nothing about inactive ones.
    ASSERT_FALSE(window.isActiveWindow());
    click();
    EXPECT_TRUE(button->presenter().isShown());
}

TEST_F(ToolbarPopoverButtonTest, AChangedContextClosesItAtOnceAndAnEqualOneDoesNot)
{
    const auto builder = [this](std::function<void()> close) { return content(std::move(close)); };
    struct Case {
        QVariant before;
        QVariant after;
        bool staysOpen;
    };
    const QUuid project = QUuid::createUuid();
    // Contexts are compared by value, and an unset one equals only another unset one. Setting or
    // clearing a context counts as a change.
    const Case cases[] = {
        { {}, {}, true },
        { QVariant(project), QVariant(project), true },
        { QVariant(project), QVariant(QUuid::createUuid()), false },
        { {}, QVariant(project), false },
        { QVariant(project), {}, false },
    };
    for (const Case& c : cases) {
        // This call may itself close a popover left open by the previous case. Case 1 ends open
        // without a context, so case 2 closes it here and clicks again; case 3 starts with the
        // context case 2 ended with, stays open, and a click would close it.
        button->update(builder, c.before);
        if (!button->presenter().isShown())
            click();
        ASSERT_TRUE(button->presenter().isShown());
        button->update(builder, c.after);
        EXPECT_EQ(button->presenter().isShown(), c.staysOpen) << c.before.toString().toStdString() << " → "
                                                             << c.after.toString().toStdString();
        // No events are handled after update(), so the popover has to be gone by the time it
        // returns.
        EXPECT_EQ(button->presenter().popover() != nullptr, c.staysOpen);
    }
}

TEST_F(ToolbarPopoverButtonTest, NothingOpensBeforeItHasContentAndTheCloseActionOutlivesIt)
{
    // This button never gets an update() call, so it has no builder and a click has nothing to
    // show.
    ToolbarPopoverButton bare(new QLabel(QStringLiteral("Label")), &window);
    bare.resize(80, 24);
    bare.move(20, 120);
    bare.show();
    click(&bare);
    EXPECT_EQ(bare.presenter().popover(), nullptr);

    click();
    ASSERT_TRUE(button->presenter().isShown());
    // Deleted while its popover is open. The test still holds the close action, which must then do
    // nothing rather than reach for the deleted button.
    delete button;
    button = nullptr;
    closeAction();
}
