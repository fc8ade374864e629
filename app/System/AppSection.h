#pragma once

#include "core/Models/TintColor.h"

#include <QImage>
#include <QKeySequence>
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
    static AppSection brisenta() { return { Kind::brisenta, {} }; }
    static AppSection storage() { return { Kind::storage, {} }; }
    static AppSection webApp(const QUuid& id) { return { Kind::app, id }; }

    // Whether the browser, storage and web-app sections are offered. They are
    // in this program: the rail shows them and a person reaches them there.
    static constexpr bool webSectionsOn = true;

    // "work", "browser", "brisenta", "storage" or "app:<uuid>" (either letter
    // case); the former name "design" reads as Work. None for anything else.
    static std::optional<AppSection> fromRawValue(const QString& raw);
    // For a web app, its id in upper case.
    QString rawValue() const;
    // "Work", "Browser", "Brisenta Design", "Storage", or the web app's own
    // name ("App" when it is gone).
    QString title() const;
    // Blue, teal, purple, orange, or the web app's own (gray when it is gone).
    TintColor tint() const;
    // The bitmap of Work, Browser and Storage; none for the others, or when it
    // cannot be read (the next call tries again).
    std::optional<QImage> glyph() const;
    // The symbol a tile shows when it has no glyph, logo or monogram.
    QString symbol() const;
    // The built-in sections shown by name: Work, then Browser.
    static std::vector<AppSection> fixed();
    // Control + Command on a Mac. Command is Ctrl here; Control, which the
    // desktop keeps for itself as Super, stands as Alt + Shift.
    static constexpr Qt::KeyboardModifiers sectionShortcutModifiers
        = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    // The one table of section keys, read by the menu, the launcher and
    // everything that names them: the section's place in `fixed()` as a
    // digit with the modifiers above; none for every other section.
    std::optional<QKeySequence> shortcut() const;
    // "Work (Ctrl+Alt+Shift+1)" for a section with a key, else the title.
    QString titleWithShortcut() const;
    // The section the settings name, Work when they name none.
    static AppSection current(const AppSettings& settings);
    // Makes the section the one the main window shows.
    static void select(const AppSection& section, AppSettings& settings);

    bool operator==(const AppSection&) const = default;
};

} // namespace mirovanti
