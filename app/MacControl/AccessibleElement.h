#pragma once

// One element of another application as the accessibility layer reads it,
// each fact asked for once, when first needed. A fact that cannot be read
// is missing: nothing here throws.

#include "app/MacControl/AccessibilityBus.h"

#include <QMap>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <optional>

namespace mirovanti::MacControl {

// AT-SPI role numbers the walks look for by number.
enum AtspiRole : uint {
    atspiCheckMenuItem = 8,
    atspiMenu = 33,
    atspiMenuBar = 34,
    atspiMenuItem = 35,
    atspiPopupMenu = 41,
    atspiRadioMenuItem = 45,
};

class AccessibleElement {
public:
    AccessibleElement(AccessibleReader& reader, AccessibleRef ref);

    const AccessibleRef& ref() const { return m_ref; }
    uint atspiRole();
    // The AX name of its role ("AXButton"), "AXUnknown" when unread.
    QString role();
    QString title();
    QString description();
    // Its text, or the number of a value element; missing when it has none.
    std::optional<QString> value();
    // Checked or not, for an element that can be checked.
    std::optional<bool> checked();
    std::optional<bool> enabled();
    std::optional<bool> focused();
    std::optional<QRect> extents();
    QStringList actions();
    QMap<QString, QString> attributes();
    QList<AccessibleRef> children() { return m_reader.children(m_ref); }
    bool offers(const QString& interface);

    // Its name in quotes, its value or checked mark and "[disabled]", as
    // far as each applies, joined by spaces.
    QString label();
    // Its centre on the screen, when it has an extent.
    std::optional<QPoint> centre();

    // Each answers whether the application said it was done.
    bool doAction(int index);
    bool setText(const QString& text);
    bool grabFocus();

private:
    std::optional<bool> state(int bit);

    AccessibleReader& m_reader;
    AccessibleRef m_ref;
    std::optional<uint> m_role;
    std::optional<QStringList> m_interfaces;
    std::optional<std::optional<quint64>> m_states;
};

// The text with line feeds as spaces, cut to `count` user-perceived
// characters with "…" after it when longer.
QString clipped(const QString& text, int count);

} // namespace mirovanti::MacControl
