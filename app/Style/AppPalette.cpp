/*
 * Turns a light or dark scheme into a full application palette, and reads the desktop's own
 * preferences over D-Bus. The scheme in force is not stored anywhere: it is worked out again from
 * the lightness of the palette's window colour, so the palette is the single source. Desktop
 * settings are read with a blocking call to the settings portal, while a watcher object listens
 * for the portal's change signal and runs a callback. That callback gets no value, so its owner
 * has to ask for the scheme again.
 */
#include "app/Style/AppPalette.h"

#include "app/Style/AppStyle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace mirovanti {

namespace {

// The colours are filled in by position, so the order of these fields must match both lists in
// schemeColors.
struct SchemeColors {
    QColor window, base, alternateBase, text, dimText, button, highlight, highlightedText, link, tooltip;
};

SchemeColors schemeColors(ColorScheme scheme)
{
    if (scheme == ColorScheme::dark)
        return {QColor(0x2b, 0x2b, 0x2d), QColor(0x1e, 0x1e, 0x20), QColor(0x26, 0x26, 0x29),
                QColor(0xe8, 0xe8, 0xea), QColor(0x8e, 0x8e, 0x93), QColor(0x3a, 0x3a, 0x3d),
                QColor(0x0a, 0x84, 0xff), QColor(Qt::white), QColor(0x4d, 0xa3, 0xff),
                QColor(0x3a, 0x3a, 0x3d)};
    return {QColor(0xf2, 0xf2, 0xf4), QColor(Qt::white), QColor(0xf7, 0xf7, 0xf9),
            QColor(0x1d, 0x1d, 0x1f), QColor(0x86, 0x86, 0x8b), QColor(0xfa, 0xfa, 0xfb),
            QColor(0x00, 0x7a, 0xff), QColor(Qt::white), QColor(0x00, 0x66, 0xd6),
            QColor(0xff, 0xff, 0xf0)};
}

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

// Hears the settings portal announce a new colour scheme.
class SystemSchemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SystemSchemeWatcher(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        // The slot is found by its signature string at run time, so the text in SLOT must keep
        // matching the declaration of settingChanged; a mismatch still compiles.
        QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kPortalSettings,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant&)
    {
        // The portal sends this signal for other settings too, so group and key are both checked
        // before the callback runs.
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

} // namespace

QPalette appPalette(ColorScheme scheme)
{
    const SchemeColors c = schemeColors(scheme);
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::PlaceholderText, c.dimText);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.link);
    p.setColor(QPalette::ToolTipBase, c.tooltip);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Light, c.button.lighter(120));
    p.setColor(QPalette::Midlight, c.button.lighter(110));
    // Mid has to stand out from the window: in dark it is lighter than the window, taking the
    // brightest channel from 45 to about 63, and in light it is darker.
    p.setColor(QPalette::Mid, scheme == ColorScheme::dark ? c.window.lighter(140) : c.window.darker(115));
    p.setColor(QPalette::Dark, scheme == ColorScheme::dark ? c.window.darker(130) : c.window.darker(140));
    p.setColor(QPalette::Shadow, Qt::black);
    // Setting a role without a group fills every group, so the disabled colours must come after
    // the calls above or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.dimText);
    return p;
}

void applyColorScheme(ColorScheme scheme)
{
    // The application takes ownership of the style. The palette is set after it, so the scheme's
    // colours are the ones left in force.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(appPalette(scheme));
}

ColorScheme currentColorScheme() { return colorScheme(QApplication::palette()); }

ColorScheme colorScheme(const QPalette& palette)
{
    // The two window colours lie far from the threshold: the dark one has a lightness of about 44,
    // the light one about 243.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

namespace {

// One setting of the desktop's settings portal; none when the portal or the setting is missing.
std::optional<QVariant> portalSetting(const QString& group, const QString& key)
{
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << group << key;
    // A desktop without the portal answers at once; a stuck one must not hold the window.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(read, QDBus::Block, 300);
    // A timeout or a D-Bus error arrives as a message of another type, so it ends here as no
    // value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The value comes wrapped in one or two variants.
    QVariant value = reply.arguments().constFirst();
    // Each pass takes off one wrapper, and the loop stops at the plain value that callers convert
    // to a number or a boolean.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// No answer, an explicit 0 and an unknown number all give none, so callers need a default of their
// own.
std::optional<ColorScheme> systemColorScheme()
{
    const std::optional<QVariant> value
        = portalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    if (!value)
        return std::nullopt;
    // 1 prefers dark, 2 light, 0 nothing.
    switch (value->toUInt()) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return std::nullopt;
    }
}

bool systemReducesMotion()
{
    // An answer here is final even when it is 0; the GNOME setting is read only when this one is
    // missing. Each read can block for up to 300 ms, so the worst case is about 600 ms.
    if (const std::optional<QVariant> reduced
        = portalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion")))
        return reduced->toUInt() == 1;
    if (const std::optional<QVariant> animations
        = portalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")))
        return !animations->toBool();
    return false;
}

// Each call adds another watcher and none can be removed, so whatever the callback captures must
// stay valid until the program ends.
void watchSystemColorScheme(std::function<void()> changed)
{
    new SystemSchemeWatcher(std::move(changed)); // lives as long as the program, like the desktop session
}

QColor appSurface(ColorScheme scheme)
{
    // Neither colour is one of the palette's roles, so views must ask for it here.
    return scheme == ColorScheme::dark ? QColor(0x1D, 0x1F, 0x21) : QColor(0xF4, 0xF5, 0xF7);
}

} // namespace mirovanti

#include "AppPalette.moc"
