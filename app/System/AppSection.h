#pragma once

#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class AppSettings;

// A section of the app's rail: Work, the app-wide Browser, the design canvas,
// Storage, or a pinned web app.
struct AppSection {
    enum class Kind { work, browser, brisenta, storage, app };

    Kind kind = Kind::work;
    QUuid appID; // the pinned web app of an `app` section

    static AppSection work() { return {}; }
    static AppSection browser() { return { Kind::browser, {} }; }
    static AppSection webApp(const QUuid& id) { return { Kind::app, id }; }

    // "work", "browser", "brisenta", "storage" or "app:<uuid>"; the former
    // name "design" reads as Work. None for anything else.
    static std::optional<AppSection> fromRawValue(const QString& raw);
    QString rawValue() const;
    // "Work", "Browser", "Brisenta Design", "Storage", or the web app's own
    // name ("App" when it is gone).
    QString title() const;
    // The built-in sections shown by name: Work, then Browser.
    static std::vector<AppSection> fixed();
    // The section the settings name, Work when they name none.
    static AppSection current(const AppSettings& settings);
    // Makes the section the one the main window shows.
    static void select(const AppSection& section, AppSettings& settings);

    bool operator==(const AppSection&) const = default;
};

} // namespace mirovanti
