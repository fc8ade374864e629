#pragma once

// The CLIs page of a project's settings over a logins service of its own:
// its pane, and the texts and controls a person sees on it.

#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Views/ProjectSettings/ProjectSettingsCLIsPane.h"
#include "tests/app/CLI/ProjectCLIsFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace mirovanti::test {

class CLIsPaneFixture : public ProjectCLIsFixture {
protected:
    void SetUp() override
    {
        ProjectCLIsFixture::SetUp();
        service.remoteStatusProvider = [](const QUuid&) { return QtFuture::makeReadyFuture(ProjectCLIs::Statuses {}); };
    }

    std::unique_ptr<ProjectSettingsCLIsModel> model(const QUuid& project,
                                                    std::optional<ProjectSettingsCLIsModel::Statuses> fixture = {})
    {
        return std::make_unique<ProjectSettingsCLIsModel>(*store.project(project), &service, std::move(fixture));
    }
    std::unique_ptr<ProjectSettingsCLIsPane> pane(const QUuid& project,
                                                  std::optional<ProjectSettingsCLIsModel::Statuses> fixture = {},
                                                  QSize size = {720, 900})
    {
        auto made = std::make_unique<ProjectSettingsCLIsPane>(model(project, std::move(fixture)));
        made->resize(size);
        made->show();
        QApplication::processEvents();
        return made;
    }

    static ProjectCLIStatus signedIn(const char* account)
    {
        return {ProjectCLIStatus::SignedIn {QString::fromUtf8(account), std::nullopt}};
    }
    static ProjectCLIStatus notInstalled() { return {ProjectCLIStatus::NotInstalled {}}; }
    static ProjectCLIStatus signedOut() { return {ProjectCLIStatus::SignedOut {}}; }

    // The widgets of a class without Q_OBJECT under the root.
    template <typename T>
    static std::vector<T*> widgetsOf(const QWidget* root)
    {
        std::vector<T*> out;
        for (QWidget* widget : root->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<T*>(widget))
                out.push_back(found);
        return out;
    }
    // The shown one (a replaced widget lingers hidden until the event loop deletes it).
    template <typename T>
    static T* widgetOf(const QWidget* root)
    {
        QCoreApplication::sendPostedEvents();
        for (T* found : widgetsOf<T>(root))
            if (found->isVisibleTo(root->window()))
                return found;
        return nullptr;
    }

    // Every visible label's text under the widget, in creation order.
    static QStringList texts(const QWidget* root)
    {
        // Widgets added to a shown layout are shown by a posted event.
        QCoreApplication::sendPostedEvents();
        QStringList out;
        for (const QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
                out << label->text();
        return out;
    }
    // The visible button whose text or accessible name is this; null when there is none.
    static QAbstractButton* button(const QWidget* root, const QString& name)
    {
        QCoreApplication::sendPostedEvents();
        for (QAbstractButton* found : root->findChildren<QAbstractButton*>())
            if (found->isVisibleTo(root->window()) && (found->text() == name || found->accessibleName() == name))
                return found;
        return nullptr;
    }
    static QStringList buttonNames(const QWidget* root)
    {
        QCoreApplication::sendPostedEvents();
        QStringList out;
        for (const QAbstractButton* found : root->findChildren<QAbstractButton*>())
            if (found->isVisibleTo(root->window()))
                out << (found->text().isEmpty() ? found->accessibleName() : found->text());
        return out;
    }
};

} // namespace mirovanti::test
