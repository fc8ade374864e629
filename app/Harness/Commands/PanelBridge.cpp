/*
 * Answers panel commands for the conversation that is current in the caller's project. install()
 * puts perform() on the route; perform() sees that the work happens on the application's main
 * thread and returns a future, and answer() does the work: find the conversation, check the
 * command, check the panel name, change the layout, then read the state back. Each failed check
 * returns early with an error object, before any panel has changed, so a refused command still
 * arrives as an ordinary result of the future.
 */
#include "app/Harness/Commands/PanelBridge.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

namespace mirovanti::PanelBridge {

namespace {

using Panel = HarnessPanels::Panel;

Json panelError(const QString& text)
{
    return Json {{"error", text}};
}

QString panelNames()
{
    QStringList names;
    for (const Panel panel : HarnessPanels::available())
        names << toString(panel);
    return QStringLiteral("one of ") + names.join(QStringLiteral(", "));
}

Json panelList(const QList<Panel>& panels)
{
    Json out = Json::array();
    for (const Panel panel : panels)
        out.push_back(toString(panel));
    return out;
}

Json answer(const QString& command, const Json& request)
{
    // The project comes from the caller's credential; a project named by the
    // caller itself counts for nothing.
    const Json project = request.value("_project", Json());
    // A project that is missing, not a string or not a UUID leaves this empty, and so ends in the
    // same error as a project without a current session.
    const auto projectID = project.is_string() ? parseUuid(QString::fromStdString(project.get<std::string>()))
                                               : std::nullopt;
    const auto conversation = projectID ? HarnessSession::currentSessionID(*projectID) : std::nullopt;
    if (!conversation)
        return panelError(QStringLiteral("no agent pane for this call"));
    HarnessPanels& panels = HarnessPanels::shared();
    if (command == QLatin1String("list")) {
        Json list = Json::array();
        for (const Panel panel : HarnessPanels::available()) {
            Json entry = {{"name", toString(panel)},
                          {"open", panels.isOpen(panel, *conversation)},
                          {"shares_a_slot_with", panelList(HarnessPanels::siblings(panel))}};
            // The key is present only when true, so a reader of the list must take its absence as
            // false.
            if (panels.isWide(panel, *conversation))
                entry["wide"] = true;
            list.push_back(std::move(entry));
        }
        return {{"panels", list},
                {"note", "panels belong to this conversation — opening one here changes nothing in another session "
                         "or another project"}};
    }
    static const QStringList commands = {QStringLiteral("open"), QStringLiteral("close"), QStringLiteral("toggle"),
                                         QStringLiteral("wide"), QStringLiteral("narrow")};
    // Must come before the dispatch below, whose last branch takes whatever is left as wide or
    // narrow.
    if (!commands.contains(command))
        return panelError(QStringLiteral("unknown panel command \"") + command + QLatin1Char('"'));
    const Json name = request.value("name", Json());
    // The type is tested first because reading a number or null as a string would throw.
    if (!name.is_string() || name.get<std::string>().empty())
        return panelError(QStringLiteral("which panel? ") + panelNames());
    const QString asked = QString::fromStdString(name.get<std::string>());
    const auto panel = HarnessPanels::named(asked);
    if (!panel)
        return panelError(QStringLiteral("no panel called \"") + asked + QStringLiteral("\" — ") + panelNames());

    // Every other panel open before: one in the same slot folds, and in the
    // compact layout the one the sheet showed closes.
    QList<Panel> openBefore;
    // Collected before the command runs; afterwards a folded panel looks the same as one that was
    // closed all along.
    for (const Panel other : HarnessPanels::available())
        if (other != *panel && panels.isOpen(other, *conversation))
            openBefore << other;
    if (command == QLatin1String("open"))
        panels.open(*panel, *conversation);
    else if (command == QLatin1String("close"))
        panels.setOpen(*panel, false, *conversation);
    else if (command == QLatin1String("toggle"))
        panels.toggle(*panel, *conversation);
    else
        panels.setWide(*panel, command == QLatin1String("wide"), *conversation);

    // Read back from the layout, since a toggle can end either way.
    const bool open = panels.isOpen(*panel, *conversation);
    Json out = {{"panel", toString(*panel)}, {"open", open}, {"wide", panels.isWide(*panel, *conversation)}};
    // With A and B open, an open of C that folds B gives openBefore [A, B] and folded [B]. An
    // empty array means nothing folded; the key is absent when the panel ended closed or the
    // command was close or narrow.
    if (open && command != QLatin1String("close") && command != QLatin1String("narrow")) {
        QList<Panel> folded;
        for (const Panel other : openBefore)
            if (!panels.isOpen(other, *conversation))
                folded << other;
        out["folded"] = panelList(folded);
    }
    return out;
}

} // namespace

QFuture<Json> perform(const QString& command, const Json& request)
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no thread to hand over to, and on the main thread the
    // finished future can be read before the event loop runs again.
    if (!application || QThread::currentThread() == application->thread())
        return QtFuture::makeReadyFuture(answer(command, request));
    // The layouts and the registry live on the main thread; the answer is built there.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    // The application as context object makes the lambda run in its thread. Command and request
    // are captured by value because perform() may have returned by then, and the shared pointer
    // keeps the promise alive until it is finished.
    QMetaObject::invokeMethod(application, [promise, command, request] {
        promise->addResult(answer(command, request));
        promise->finish();
    });
    return promise->future();
}

void install()
{
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::panel, &perform);
}

} // namespace mirovanti::PanelBridge
