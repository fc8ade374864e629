#include "app/Host/PortForwardTable.h"

#include <QRegularExpression>

namespace mirovanti {

namespace {

const QRegularExpression& hostAndPort()
{
    static const QRegularExpression pattern(QStringLiteral(R"(://(?:\[[^\]]*\]|[^/:?#\s\[\]]+):(\d+))"));
    return pattern;
}

} // namespace

QHash<QString, std::shared_ptr<PortForwardTable>>& PortForwardTable::tables()
{
    static QHash<QString, std::shared_ptr<PortForwardTable>> all;
    return all;
}

std::shared_ptr<PortForwardTable> PortForwardTable::table(const std::shared_ptr<ProjectHost>& host)
{
    std::shared_ptr<PortForwardTable>& slot = tables()[host->id()];
    if (!slot || slot->m_host != host)
        slot = std::make_shared<PortForwardTable>(host);
    return slot;
}

PortForwardTable::PortForwardTable(std::shared_ptr<ProjectHost> host)
    : m_host(std::move(host))
{
}

std::optional<QString> PortForwardTable::localURL(const QString& url) const
{
    if (!m_host->isRemote())
        return url;
    const QRegularExpressionMatch match = hostAndPort().match(url);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int port = match.captured(1).toInt(&ok);
    const auto forward = ok ? m_forwards.find(port) : m_forwards.end();
    if (forward == m_forwards.end())
        return std::nullopt;
    QString local = url;
    local.replace(match.capturedStart(1), match.capturedLength(1), QString::number((*forward)->localPort()));
    return local;
}

QFuture<std::shared_ptr<HostPortForward>> PortForwardTable::forward(int remotePort, std::optional<int> preferredLocalPort)
{
    if (const auto open = m_forwards.find(remotePort); open != m_forwards.end())
        return QtFuture::makeReadyFuture(*open);
    if (const auto opening = m_opening.find(remotePort); opening != m_opening.end())
        return *opening;
    QFuture<std::shared_ptr<HostPortForward>> future
        = m_host->forwardPort(remotePort, preferredLocalPort)
              .then(m_context.get(),
                    [this, remotePort](std::shared_ptr<HostPortForward> forward) {
                        m_opening.remove(remotePort);
                        m_forwards.insert(remotePort, forward);
                        return forward;
                    })
              .onFailed(m_context.get(), [this, remotePort](const std::exception&) -> std::shared_ptr<HostPortForward> {
                  m_opening.remove(remotePort);
                  throw;
              });
    m_opening.insert(remotePort, future);
    return future;
}

std::optional<int> PortForwardTable::remotePort(int localPort) const
{
    if (!m_host->isRemote())
        return localPort;
    for (auto forward = m_forwards.begin(); forward != m_forwards.end(); ++forward)
        if ((*forward)->localPort() == localPort)
            return forward.key();
    return std::nullopt;
}

QFuture<void> PortForwardTable::close(int remotePort)
{
    const std::shared_ptr<HostPortForward> forward = m_forwards.take(remotePort);
    return forward ? forward->close() : QtFuture::makeReadyFuture();
}

QFuture<void> PortForwardTable::closeAll()
{
    QList<QFuture<void>> closing;
    for (const int port : m_forwards.keys())
        closing.append(close(port));
    return QtFuture::whenAll(closing.begin(), closing.end()).then([](const QList<QFuture<void>>&) {});
}

} // namespace mirovanti
