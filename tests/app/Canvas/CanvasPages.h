#pragma once

// Canvas artboard pages in tests: a design folder's profile, a theme that
// names no Google Fonts stylesheet (so no page of a test goes out to the
// network), and one hidden page of the preview shell with what it posted.

#include "app/Canvas/BrisentaPreviewProfile.h"
#include "app/Design/DesignRuntime.h"
#include "app/OffscreenWeb/OffscreenWebPage.h"
#include "core/Brisenta/BrisentaPreviewShell.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonObject>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti::test {

// The scripts the build installed; the tests' executables have no resource folder beside them.
inline const QString builtScripts = QStringLiteral(MIROVANTI_BINARY_DIR "/Mirovanti_MirovantiCore.resources/CanvasRuntime");

// Held by a test while it makes profiles.
struct BuiltCanvasScripts {
    BuiltCanvasScripts() { BrisentaPreviewProfile::useScripts(builtScripts); }
    ~BuiltCanvasScripts() { BrisentaPreviewProfile::useScripts(std::nullopt); }
};

inline BrisentaTheme offlineTheme()
{
    BrisentaTheme theme = BrisentaTheme::defaultTheme();
    theme.googleHrefs.clear();
    return theme;
}

struct CanvasPage {
    std::shared_ptr<BrisentaPreviewProfile> profile;
    OffscreenWebPage page;
    std::vector<QJsonObject> messages;
    QUrl document;

    CanvasPage(const QString& designDir, const QString& html, int width = 1200)
        : profile(BrisentaPreviewProfile::forDesignDir(designDir))
        , page(profile->profile(), width, 900)
    {
        QObject::connect(&page, &OffscreenWebPage::messagePosted, &page,
                         [this](const QJsonObject& message) { messages.push_back(message); });
        document = profile->handler()->serveDocument(html.toUtf8());
        page.load(document);
    }
    ~CanvasPage() { profile->handler()->forgetDocument(document); }

    // The first message of the type, waited for.
    std::optional<QJsonObject> first(const QString& type, int timeoutMs = 15000)
    {
        std::optional<QJsonObject> found;
        waitUntil([&] {
            for (const QJsonObject& message : messages)
                if (message.value(QStringLiteral("type")).toString() == type) {
                    found = message;
                    return true;
                }
            return false;
        }, timeoutMs);
        return found;
    }
    int count(const QString& type) const
    {
        int n = 0;
        for (const QJsonObject& message : messages)
            n += message.value(QStringLiteral("type")).toString() == type ? 1 : 0;
        return n;
    }
    // The script's value, waited for.
    QVariant eval(const QString& script)
    {
        std::optional<QVariant> value;
        page.runJavaScript(script, [&](const QVariant& result) { value = result; });
        EXPECT_TRUE(waitUntil([&] { return value.has_value(); })) << script.toStdString();
        return value.value_or(QVariant());
    }
    // Waits until the script gives true.
    bool until(const QString& script)
    {
        return waitUntil([&] { return eval(script).toBool(); });
    }
};

inline QString shellPage(const QString& code, const std::optional<QString>& library = std::nullopt,
                         const BrisentaTheme& theme = offlineTheme())
{
    return BrisentaPreviewShell::html(code, 0, theme, false, library, false);
}

} // namespace mirovanti::test
