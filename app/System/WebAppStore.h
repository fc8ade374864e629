#pragma once

#include "app/System/AppSection.h"
#include "core/Models/TintColor.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class AppSettings;
class Defaults;

// A web app the person added to the rail.
struct WebApp {
    QUuid id;
    QString name;
    QString address;
    TintColor tint = TintColor::gray;
};

// The sections on the rail and the custom web apps, kept in the user
// defaults: "pinnedSections" (the sections' raw values, in rail order) and
// "customWebApps" (the apps as JSON data). Main thread.
class WebAppStore : public QObject {
    Q_OBJECT
public:
    // Over the application's own defaults and settings, loaded on first use.
    static WebAppStore& shared();
    WebAppStore(Defaults& defaults, AppSettings& settings, QObject* parent = nullptr);

    // The sections on the rail, in order.
    const std::vector<AppSection>& sections() const { return m_sections; }
    // The web apps of those sections, in rail order.
    std::vector<WebApp> pinned() const;
    // Makes these the web apps and pins each, after the other sections; stores nothing.
    void setPinned(std::vector<WebApp> apps);
    std::optional<WebApp> app(const QUuid& id) const;

    // Adds the section to the rail and saves, then hands it to `sectionPinned`;
    // a section already there changes nothing.
    void pin(const AppSection& section);
    // Takes the section off the rail and saves, then hands it to
    // `sectionUnpinned`; when it was shown, the first section left is shown
    // (Work when none is).
    void unpin(const AppSection& section);
    // What pinning and unpinning a web app's section asks of its page.
    std::function<void(const AppSection&)> sectionPinned;
    std::function<void(const AppSection&)> sectionUnpinned;

Q_SIGNALS:
    void changed();

private:
    void load();
    void save();

    Defaults& m_defaults;
    AppSettings& m_settings;
    std::vector<AppSection> m_sections;
    std::vector<WebApp> m_apps;
};

} // namespace mirovanti
