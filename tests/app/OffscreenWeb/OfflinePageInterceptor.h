#pragma once

// Keeps test pages off the network: the Tailwind browser script is answered
// from a local copy (when there is none it is blocked), every other address
// outside designrt: is blocked and remembered.

#include <QList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace mirovanti::test {

class OfflinePageInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    OfflinePageInterceptor(QUrl tailwind, QUrl localCopy)
        : m_tailwind(std::move(tailwind))
        , m_localCopy(std::move(localCopy))
    {
    }

    // Filled on the UI thread, where a profile's interceptor is called.
    QList<QUrl> blocked;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String("designrt") || url.scheme() == QLatin1String("data") || url == m_localCopy)
            return;
        if (url == m_tailwind && !m_localCopy.isEmpty()) {
            info.redirect(m_localCopy);
            return;
        }
        blocked.push_back(url);
        info.block(true);
    }

private:
    QUrl m_tailwind;
    QUrl m_localCopy;
};

} // namespace mirovanti::test
