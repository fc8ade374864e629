#pragma once

// A project folder under the test's home with a store that lists it, for the
// editor pane's views; every document a test opened is closed afterwards.

#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// A menu's items as shown, "—" for a separator.
inline QStringList menuTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

inline void triggerMenuItem(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text) {
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no menu item " << text.toStdString();
}

class EditorPaneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStandardDefaults();
        ASSERT_TRUE(m_dir.isValid());
        EditorRegistry::shared().follow(store);
    }

    void TearDown() override
    {
        for (const Project& project : store.projects())
            for (const QString& path : project.editorFiles)
                EditorRegistry::shared().close(EditorRegistry::hostID(project), path);
        for (const QString& path : m_opened)
            EditorRegistry::shared().close(path);
    }

    QString root() const { return m_dir.path(); }
    QString at(const QString& relative) const { return root() + u'/' + relative; }

    QString put(const QString& relative, const QByteArray& bytes = {}) const
    {
        const QString path = at(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The project "app" at /srv/app on the connected server of the id, listed after the store's own.
    Project addServerProject(const QString& hostID, const std::shared_ptr<FakeRemoteHost>& server,
                             std::optional<ProjectViewMode> viewMode = std::nullopt)
    {
        HostRegistry::shared().setConnection(hostID, {HostConnectionState::Kind::connected}, server);
        Project remote;
        remote.id = QUuid::createUuid();
        remote.name = QStringLiteral("app");
        remote.path = QStringLiteral("/srv/app");
        remote.hostID = hostID;
        if (viewMode)
            remote.viewMode = *viewMode;
        std::vector<Project> listed = store.projects();
        listed.push_back(remote);
        store.setProjects(std::move(listed));
        return remote;
    }

    // The document of a file on this machine, once its read has landed.
    EditorDocument& open(const QString& path)
    {
        m_opened << path;
        return loaded(EditorRegistry::shared().open(path));
    }

    // Until the reads of the project's open documents have landed.
    void waitForOpenDocuments(const Project& project) const
    {
        for (const QString& path : project.editorFiles)
            if (EditorDocument* document = EditorRegistry::shared().document(project, path))
                loaded(*document);
    }

    QTemporaryDir m_dir { home() + QStringLiteral("/editor-pane-XXXXXX") };
    ProjectStore store { m_dir.filePath(QStringLiteral(".projects.json")) };
    QStringList m_opened;
};

} // namespace mirovanti::test
