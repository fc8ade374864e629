/*
 * Turns a host's port events into calls on its port forward table. Arriving events go into a
 * queue; next() takes one out, waits for the future of handle() and then takes the following one,
 * so an open and a close of the same port do not overtake each other. The context object marks the
 * watch as running and carries its continuations, and cancel() drops it together with the queue.
 */
#include "app/Host/PortEventWatcher.h"

#include "app/Host/HostdClient.h"
#include "app/Host/PortForwardTable.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostdEvents.h"

#include <QObject>

namespace mirovanti {

PortEventWatcher::PortEventWatcher(HostdClient& client, std::shared_ptr<ProjectHost> host,
                                   std::function<QSet<QString>()> projectIDs)
    : m_client(client)
    , m_host(std::move(host))
    , m_projectIDs(std::move(projectIDs))
{
}

PortEventWatcher::~PortEventWatcher()
{
    cancel();
}

void PortEventWatcher::start()
{
    if (m_context)
        return;
    m_context = std::make_unique<QObject>();
    m_subscription = m_client.events().subscribe(m_context.get(), [this](const HostdEvent& event) {
        m_queue.push_back(event);
        next();
    });
    // Asked once as the daemon expects; the answer is not needed here.
    m_client.ports().onFailed([](const std::exception&) { return std::vector<HostListeningPort>(); });
}

void PortEventWatcher::cancel()
{
    m_subscription.cancel();
    m_context.reset();
    m_queue.clear();
    // The continuation that would clear the flag goes with the context. Left set, it would keep
    // next() from handling anything after a later start().
    m_busy = false;
}

void PortEventWatcher::next()
{
    if (m_busy || m_queue.empty() || !m_context)
        return;
    m_busy = true;
    const HostdEvent event = m_queue.front();
    m_queue.pop_front();
    receivedBy(m_context.get(), handle(event)).then(m_context.get(), [this] {
        m_busy = false;
        next();
    });
}

QFuture<void> PortEventWatcher::handle(const HostdEvent& event)
{
    const bool opened = event.name == QLatin1String(HostdEventName::portOpened);
    if (!opened && event.name != QLatin1String(HostdEventName::portClosed))
        return QtFuture::makeReadyFuture();
    const Json data = Json::parse(event.data.begin(), event.data.end(), nullptr, false);
    if (!data.is_object() || !data.contains("port") || !data["port"].is_number())
        return QtFuture::makeReadyFuture();
    const double number = data["port"].get<double>();
    // The range is checked before the cast, which is undefined for a double too large for an int.
    // A fraction is cut off: 8080.9 gives port 8080.
    if (!(number >= 1 && number <= 65535))
        return QtFuture::makeReadyFuture();
    const int port = int(number);
    const std::shared_ptr<PortForwardTable> table = PortForwardTable::table(m_host);
    if (!opened)
        return table->close(port);
    const auto project = data.find("projectID");
    if (project == data.end() || !project->is_string()
        || !m_projectIDs().contains(QString::fromStdString(project->get<std::string>()).toLower()))
        return QtFuture::makeReadyFuture();
    // A port that cannot be forwarded still ends in a normally finished future, so the queue moves
    // on.
    return table->forward(port, std::nullopt)
        .then([](const std::shared_ptr<HostPortForward>&) {})
        .onFailed([](const std::exception&) {});
}

} // namespace mirovanti
