/*
 * Keeps one stage per project id in a shared map, holding what is shown for that project: a kind,
 * a reason and a browser whose controller the stage owns. Setters emit `changed` only when a value
 * differs, while closing a stage resets all three and emits regardless. Prompts are scanned for
 * phone words, which can open the phone panel if the project's folder is detected as an Expo app.
 * A separate text scan pulls the first usable local server address out of output.
 */
#include "app/Harness/Workspaces/HarnessStage.h"

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/Phone/ExpoProject.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/WebController.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <map>
#include <memory>

namespace mirovanti {

namespace {

std::map<QUuid, std::unique_ptr<HarnessStage>>& stageInstances()
{
    static std::map<QUuid, std::unique_ptr<HarnessStage>> stages;
    return stages;
}

} // namespace

HarnessStage::HarnessStage(const QUuid& projectID, const QString& projectPath)
    : projectID(projectID)
    , projectPath(projectPath)
{
}

// A stage is reused only while both id and path match. Otherwise the map assignment destroys the
// old one, so a reference from an earlier call does not outlive a path change.
HarnessStage& HarnessStage::stage(const Project& project)
{
    auto& stages = stageInstances();
    auto held = stages.find(project.id);
    if (held != stages.end() && held->second->projectPath == project.path)
        return *held->second;
    // The project's folder changed: its old stage goes.
    if (held != stages.end())
        held->second->close();
    auto made = std::make_unique<HarnessStage>(project.id, project.path);
    HarnessStage& stage = *made;
    stages[project.id] = std::move(made);
    return stage;
}

HarnessStage* HarnessStage::existing(const QUuid& projectID)
{
    const auto held = stageInstances().find(projectID);
    return held == stageInstances().end() ? nullptr : held->second.get();
}

void HarnessStage::forget(const QUuid& projectID)
{
    // Taken out of the map before closing, so a `changed` handler that asks for this project's
    // stage finds none. The node then destroys the stage when this function returns.
    auto node = stageInstances().extract(projectID);
    if (node)
        node.mapped()->close();
}

WebController* HarnessStage::browser() const
{
    return m_browser;
}

void HarnessStage::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT changed();
}

void HarnessStage::setBrowser(WebController* controller)
{
    if (controller == m_browser)
        return;
    dropBrowser();
    m_browser = controller;
    if (controller) {
        controller->setParent(this);
        // The phone preview starts from the stage's last address.
        connect(controller, &WebController::changed, this, [this, controller] {
            // A replaced controller lives on until its deferred deletion, so a late signal from it
            // must not overwrite the address of the current one.
            if (controller == m_browser && !controller->address().isEmpty())
                m_lastURL = controller->address();
        });
    }
    Q_EMIT changed();
}

void HarnessStage::setReason(const std::optional<QString>& reason)
{
    if (reason == m_reason)
        return;
    m_reason = reason;
    Q_EMIT changed();
}

// Saves the address before letting go of the controller, and emits nothing: callers signal once
// their own state is complete.
void HarnessStage::dropBrowser()
{
    if (!m_browser)
        return;
    if (!m_browser->address().isEmpty())
        m_lastURL = m_browser->address();
    m_browser->stop();
    m_browser->deleteLater();
    m_browser = nullptr;
}

void HarnessStage::close()
{
    dropBrowser();
    m_kind = Kind::none;
    m_reason.reset();
    Q_EMIT changed();
}

QFuture<void> HarnessStage::noticePrompt(const QString& text)
{
    static const QStringList phoneWords = {
        QStringLiteral("phone"),  QStringLiteral("ტელეფონ"), QStringLiteral("mobile"),    QStringLiteral("მობილ"),
        QStringLiteral("iphone"), QStringLiteral("აიფონ"),   QStringLiteral("simulator"), QStringLiteral("სიმულატორ"),
    };
    const QString lowered = text.toLower();
    // Matching is by substring on lowercased text, so the Georgian stems also catch words with
    // case endings.
    if (std::none_of(phoneWords.begin(), phoneWords.end(), [&](const QString& word) { return lowered.contains(word); }))
        return QtFuture::makeReadyFuture();
    // The outer optional says detection has finished, the inner whether it found a command. A
    // negative result is kept too, so later prompts do not read the folder again.
    if (m_webApp) {
        openPhoneOfWebApp();
        return QtFuture::makeReadyFuture();
    }
    // The project's manifests are read off the window's thread.
    const std::shared_ptr<ProjectHost> here = LocalHost::sharedHost();
    // The path is copied into the lambda, so the read does not touch the stage from another
    // thread.
    return receivedBy(this, withHostFiles(here, projectPath, [root = projectPath](HostFiles& files) {
        return ExpoProject::detect(files, root);
    })).then(this, [this](const std::optional<DevCommand>& found) {
        m_webApp = found;
        openPhoneOfWebApp();
    });
}

void HarnessStage::openPhoneOfWebApp()
{
    if (!m_webApp || !*m_webApp || !(*m_webApp)->isExpo)
        return;
    // Looked up now because the project may have gone while detection ran.
    const ProjectStore* store = ProjectStore::current();
    const auto project = store ? store->project(projectID) : std::nullopt;
    if (!project)
        return;
    HarnessPanels::shared().open(HarnessPanels::Panel::phone, HarnessSession::session(*project).id);
}

std::optional<QString> HarnessStage::localURL(const QString& text)
{
    for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0")}) {
        const QString prefix = QStringLiteral("http://") + host + QLatin1Char(':');
        for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
            qsizetype end = at + prefix.size();
            while (end < text.size() && text[end].isDigit())
                ++end;
            const QString digits = text.mid(at + prefix.size(), end - at - prefix.size());
            bool readable = false;
            const qlonglong port = digits.toLongLong(&readable);
            // Port 70000 or a digit run too long for the integer is skipped, and the search goes
            // on to the next match.
            if (digits.isEmpty() || !readable || port < 1 || port > 65535)
                continue;
            qsizetype tail = end;
            while (tail < text.size() && !text[tail].isSpace() && text[tail] != QLatin1Char('"')
                   && text[tail] != QLatin1Char('\'') && text[tail] != QLatin1Char(')') && text[tail] != QLatin1Char(','))
                ++tail;
            return QStringLiteral("http://") + (host == QLatin1String("0.0.0.0") ? QStringLiteral("localhost") : host)
                + QLatin1Char(':') + QString::number(port) + text.mid(end, tail - end);
        }
    }
    return std::nullopt;
}

} // namespace mirovanti
