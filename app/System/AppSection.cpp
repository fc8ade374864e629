#include "app/System/AppSection.h"

#include "app/Models/AppSettings.h"
#include "app/System/WebAppStore.h"

namespace mirovanti {

namespace {
const QString appSectionPrefix = QStringLiteral("app:");
}

std::optional<AppSection> AppSection::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("work") || raw == QLatin1String("design"))
        return work();
    if (raw == QLatin1String("browser"))
        return browser();
    if (raw == QLatin1String("brisenta"))
        return AppSection { Kind::brisenta, {} };
    if (raw == QLatin1String("storage"))
        return AppSection { Kind::storage, {} };
    if (raw.startsWith(appSectionPrefix)) {
        const QUuid id(QStringView(raw).mid(appSectionPrefix.size()));
        if (!id.isNull())
            return webApp(id);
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
    return appSectionPrefix + appID.toString(QUuid::WithoutBraces).toUpper();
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
    const auto app = WebAppStore::shared().app(appID);
    return app ? app->name : QStringLiteral("App");
}

std::vector<AppSection> AppSection::fixed()
{
    return { work(), browser() };
}

AppSection AppSection::current(const AppSettings& settings)
{
    return fromRawValue(settings.appSectionName()).value_or(work());
}

void AppSection::select(const AppSection& section, AppSettings& settings)
{
    settings.setAppSectionName(section.rawValue());
}

} // namespace mirovanti
