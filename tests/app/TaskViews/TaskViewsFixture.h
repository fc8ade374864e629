#pragma once

// A project folder with its live board store, for the task views' tests.

#include "app/Models/Project.h"
#include "app/Tasks/TaskStore.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace mirovanti::test {

class TaskViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        project.path = folder.path();
        TaskStore::delays() = {};
    }
    void TearDown() override
    {
        closeMenus();
        TaskStore::forget(project.id);
        QCoreApplication::processEvents();
    }

    // Once its board has answered: before that it refuses edits.
    TaskStore& store() { return answeredStore(project); }
    // A phase with tasks of the given titles; answers the phase id and fills the task ids.
    QString addPhase(const QString& title, const QStringList& tasks, QStringList* ids = nullptr)
    {
        const QString phase = store().addPhase(title);
        for (const QString& task : tasks) {
            const std::optional<QString> id = store().addTask(phase, task);
            if (ids && id)
                *ids << *id;
        }
        return phase;
    }
    ProjectTask task(const QString& id) { return *store().plan().task(id); }

    // A left click in the middle of a widget, once the layouts have settled.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QApplication::processEvents();
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    }
    // The menu a control just opened.
    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static QStringList actionTexts(const QMenu& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    static QAction* action(const QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    static void closeMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    // A tooltip as the person reads it.
    static QString shownToolTip(const QString& tip) { return QTextDocumentFragment::fromHtml(tip).toPlainText(); }

    QTemporaryDir folder;
    Project project;
};

} // namespace mirovanti::test
