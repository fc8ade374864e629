#pragma once

#include "app/System/AppSection.h"
#include "app/System/WebApp.h"
#include "core/Foundation/KeptRecords.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class AppSettings;
class Defaults;

// The pinned sections and the custom web apps, kept in the user defaults:
// "pinnedSections" (the sections' raw values, shown ones first, then the
// hidden) and "customWebApps" (the apps as JSON data). A stored app that
// cannot be read is kept as it was and written back, never lost. Main thread.
class WebAppStore : public QObject {
    Q_OBJECT
public:
    // Over the application's own defaults and settings, loaded on first use.
    static WebAppStore& shared();
    WebAppStore(Defaults& defaults, AppSettings& settings, QObject* parent = nullptr);

    // The pins when none are stored.
    static std::vector<AppSection> defaultPinned() { return AppSection::fixed(); }

    // The pinned sections, in the order they were pinned.
    const std::vector<AppSection>& pinned() const { return m_pinned; }
    // Pins that are never shown but always written back: those the
    // visibility rule hid at load, and those of web apps that could not be read.
    const std::vector<AppSection>& hiddenPinned() const { return m_hiddenPinned; }
    // The custom web apps, in the order they were added.
    const std::vector<WebApp>& customApps() const { return m_customApps; }
    // The web apps of the pinned sections, in pin order.
    std::vector<WebApp> pinnedApps() const;
    std::optional<WebApp> app(const QUuid& id) const;
    // What the launcher and the section wheel may offer: Work, the design
    // canvas with developer features, then every custom web app.
    std::vector<AppSection> available() const;

    // The sections that stay on the rail, in order: without developer
    // features not the design canvas; browser, storage and web apps only
    // with `browserAndStorage`.
    static std::vector<AppSection> visible(const std::vector<AppSection>& sections, bool devFeatures,
        bool browserAndStorage);

    // Adds the section to the pins and saves, then hands it to `sectionPinned`;
    // a section already there changes nothing.
    void pin(const AppSection& section);
    // Takes every pin of the section away and saves, then hands it to
    // `sectionUnpinned`; when it was shown, the first pin left is shown (Work
    // when none is).
    void unpin(const AppSection& section);
    // Adds and pins a site: the address trimmed of spaces and tabs, "https://"
    // put in front when it has no scheme, the name its host when it is blank.
    // None for an address that is blank or names no host.
    std::optional<WebApp> addCustom(const QString& name, const QString& address);
    // What pinning and unpinning a web app's section asks of its page.
    std::function<void(const AppSection&)> sectionPinned;
    std::function<void(const AppSection&)> sectionUnpinned;
    // What could not be read of the stored web apps, until the launcher has said so.
    QString unreadableNotice;

    // For tests: makes these the web apps and pins each, after the other
    // sections; stores nothing.
    void setPinned(std::vector<WebApp> apps);

Q_SIGNALS:
    void changed();

private:
    void load();
    void loadCustomApps();
    void save();

    Defaults& m_defaults;
    AppSettings& m_settings;
    std::vector<AppSection> m_pinned;
    std::vector<AppSection> m_hiddenPinned;
    std::vector<WebApp> m_customApps;
    // Stored records that could not be read, written back as they were.
    KeptRecords m_keptApps;
    // Whether some stored web app could not be read this run: then a pin that
    // names no known app may be one of them, and is kept.
    bool m_appsIncomplete = false;
};

} // namespace mirovanti
