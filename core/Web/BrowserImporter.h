#pragma once

// Reads the bookmarks and history of the Chrome-family browsers installed for
// this user, one profile at a time. It only reads: another browser's history
// is read from a private copy, read-only. Every failure gives an empty list.

#include "core/Web/BrowserDatabase.h"

#include <QList>
#include <QString>

namespace mirovanti {

struct ImportSource {
    // "<browser>/<profile folder>", or the browser alone for data kept
    // directly in the browser's folder.
    QString id;
    // The browser's name, with " — <profile folder>" for profiles other than "Default".
    QString name;
    // The folder holding the profile's `Bookmarks` and `History`.
    QString profile;
    bool operator==(const ImportSource&) const = default;
};

namespace BrowserImporter {

// Profiles with a `Bookmarks` file, browser by browser, under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QList<ImportSource> availableSources();
// Bookmark bar first, then "other", then "synced", depth first.
QList<Bookmark> bookmarks(const ImportSource& source);
// The newest visited http(s) pages first, at most `limit`.
QList<HistoryEntry> history(const ImportSource& source, int limit);

} // namespace BrowserImporter

} // namespace mirovanti
