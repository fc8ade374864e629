#pragma once

#include "core/Models/TintColor.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// A web app the person pinned to the rail.
struct WebApp {
    QUuid id;
    QString name;
    QString address;
    TintColor tint = TintColor::blue;
};

// The pinned web apps of the rail, in order. Nothing is pinned until the
// launcher lets the person pin apps.
class WebAppStore : public QObject {
    Q_OBJECT
public:
    static WebAppStore& shared();

    const std::vector<WebApp>& pinned() const { return m_pinned; }
    void setPinned(std::vector<WebApp> apps);
    std::optional<WebApp> app(const QUuid& id) const;

Q_SIGNALS:
    void changed();

private:
    std::vector<WebApp> m_pinned;
};

} // namespace mirovanti
