/*
 * Turns a section into what is stored and shown of it: a text for the settings, a title, a tint,
 * an image and a key. The raw text is the stored form; fromRawValue reads what rawValue writes,
 * and current and select pass it through AppSettings. Built-in sections take title and tint from
 * constants, while a web app's section holds only an id and looks both up in WebAppStore at each
 * call.
 */
#include "app/System/AppSection.h"

#include <algorithm>

#include "app/Models/AppSettings.h"
#include "app/Style/AppResources.h"
#include "app/System/WebAppStore.h"
#include "core/Foundation/Json.h"

#include <QHash>

namespace mirovanti {

namespace {

const QString appSectionPrefix = QStringLiteral("app:");

} // namespace

std::optional<AppSection> AppSection::fromRawValue(const QString& raw)
{
    // The former name turns into "work" once the section is written back, since rawValue has no
    // "design".
    if (raw == QLatin1String("work") || raw == QLatin1String("design"))
        return work();
    if (raw == QLatin1String("browser"))
        return browser();
    if (raw == QLatin1String("brisenta"))
        return brisenta();
    if (raw == QLatin1String("storage"))
        return storage();
    // What follows the prefix must parse as an id; "app:x" falls through to none.
    if (raw.startsWith(appSectionPrefix)) {
        // Only the 8-4-4-4-12 form: QUuid alone would also take braces.
        if (const std::optional<QUuid> id = parseUuid(raw.mid(appSectionPrefix.size())))
            return webApp(*id);
    }
    return std::nullopt;
}

QString AppSection::rawValue() const
{
    switch (kind) {
    case Kind::work:
        return QStringLiteral("work");
    case Kind::browser:
        return QStringLiteral("browser");
    case Kind::brisenta:
        return QStringLiteral("brisenta");
    case Kind::storage:
        return QStringLiteral("storage");
    case Kind::app:
        break;
    }
    return appSectionPrefix + uuidText(appID);
}

QString AppSection::title() const
{
    switch (kind) {
    case Kind::work:
        return QStringLiteral("Work");
    case Kind::browser:
        return QStringLiteral("Browser");
    case Kind::brisenta:
        return QStringLiteral("Brisenta Design");
    case Kind::storage:
        return QStringLiteral("Storage");
    case Kind::app:
        break;
    }
    // The store may no longer have this id, so a general name stands in.
    const auto app = WebAppStore::shared().app(appID);
    return app ? app->name : QStringLiteral("App");
}

TintColor AppSection::tint() const
{
    switch (kind) {
    case Kind::work:
        return TintColor::blue;
    case Kind::browser:
        return TintColor::teal;
    case Kind::brisenta:
        return TintColor::purple;
    case Kind::storage:
        return TintColor::orange;
    case Kind::app:
        break;
    }
    const auto app = WebAppStore::shared().app(appID);
    return app ? app->tint : TintColor::gray;
}

std::optional<QImage> AppSection::glyph() const
{
    // Failed reads are not cached, so without this test a section that has no bitmap would look
    // for one at each call.
    if (kind != Kind::work && kind != Kind::browser && kind != Kind::storage)
        return std::nullopt;
    // Read once each; a failed read is not kept, so the next call tries again.
    static QHash<QString, QImage> glyphs;
    const QString name = QStringLiteral("section-") + rawValue();
    if (const auto cached = glyphs.constFind(name); cached != glyphs.cend())
        return *cached;
    const QImage image = AppResources::image(name, QStringLiteral("marks"));
    if (image.isNull())
        return std::nullopt;
    glyphs.insert(name, image);
    return image;
}

QString AppSection::symbol() const
{
    switch (kind) {
    case Kind::work:
        return QStringLiteral("folder.fill");
    case Kind::browser:
        return QStringLiteral("globe");
    case Kind::storage:
        return QStringLiteral("internaldrive.fill");
    case Kind::brisenta:
    case Kind::app:
        break;
    }
    return QStringLiteral("square.grid.2x2");
}

std::vector<AppSection> AppSection::fixed()
{
    return { work(), browser() };
}

std::optional<QKeySequence> AppSection::shortcut() const
{
    const std::vector<AppSection> sections = fixed();
    const auto at = std::find(sections.begin(), sections.end(), *this);
    if (at == sections.end())
        return std::nullopt;
    // The key codes of the digits follow each other, so Browser, at place 1, gets Key_1 + 1, the 2
    // key. That holds for nine sections; a tenth would land past Key_9.
    const int digit = Qt::Key_1 + int(at - sections.begin());
    return QKeySequence(QKeyCombination(sectionShortcutModifiers, Qt::Key(digit)));
}

QString AppSection::titleWithShortcut() const
{
    if (const std::optional<QKeySequence> key = shortcut())
        return QStringLiteral("%1 (%2)").arg(title(), key->toString(QKeySequence::NativeText));
    return title();
}

AppSection AppSection::current(const AppSettings& settings)
{
    // An empty, unknown or malformed name reads as Work, so there is always a section to show.
    return fromRawValue(settings.appSectionName()).value_or(work());
}

void AppSection::select(const AppSection& section, AppSettings& settings)
{
    settings.setAppSectionName(section.rawValue());
}

} // namespace mirovanti
