#pragma once

// A canvas project's pages ("_design/pages.json": tabs of artboards, and
// which page each artboard file belongs to) and the devices whose widths the
// artboards are laid out at. Loading and saving wait on this machine's disk:
// the app does them in the canvas's file turns, off the window's thread.

#include "core/Foundation/EnumNames.h"

#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

class HostFiles;

struct BrisentaPage {
    QString id;
    QString name;

    bool operator==(const BrisentaPage&) const = default;
};

struct BrisentaPagesDoc {
    std::vector<BrisentaPage> pages;
    // Artboard file name to page id.
    QMap<QString, QString> assign;
    // Carried through load and save unchanged.
    QMap<QString, QString> lastHint;

    bool operator==(const BrisentaPagesDoc&) const = default;

    // ".mirovanti/design/_design/pages.json", relative to the project root.
    static QString file();
    // Never fails: a missing file is the empty document, and a malformed
    // member costs only itself. Read below the project's root without
    // following a link: a file that cannot be read (a link on the way or in
    // its place, no regular file) reads as missing and is left where it is. A
    // file read that is no JSON object is set aside at once and reads as
    // empty; `keptAs` gets where it went.
    static BrisentaPagesDoc load(const QString& projectRoot, HostFiles& files, QString* keptAs = nullptr);
    // Writes all three members atomically, below the project's root without
    // following a link; failures leave the old file. A file that does not
    // load as a JSON object is set aside first, never lost.
    void save(const QString& projectRoot, HostFiles& files) const;
};

enum class BrisentaDevice { desktop, tablet, phone };

template <> struct EnumNames<BrisentaDevice> {
    static constexpr std::pair<BrisentaDevice, const char*> table[] = {
        { BrisentaDevice::desktop, "desktop" },
        { BrisentaDevice::tablet, "tablet" },
        { BrisentaDevice::phone, "phone" },
    };
};

namespace BrisentaDevices {
// The artboard width in points, and also a shot width.
int width(BrisentaDevice device);
// The symbol's name, as the canvas's device switch knows it.
QString symbol(BrisentaDevice device);
// The raw value with a capital initial.
QString tooltip(BrisentaDevice device);
} // namespace BrisentaDevices

} // namespace mirovanti
