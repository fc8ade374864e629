/*
 * Paints the brand mark as a button and settles once, at construction, what a click does: select
 * Work, or toggle the popover that holds an AppLauncherView. The launcher's "Add a site…" row
 * calls back into this button, which closes the popover and opens a CustomAppSheet on the window.
 * The sheet's confirm callback and its finished signal share one flag, which decides whether the
 * launcher is toggled back.
 */
#include "app/Views/Launcher/AppLauncherButton.h"

#include "app/Models/AppSettings.h"
#include "app/Style/BrandMarks.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Views/Launcher/AppLauncherView.h"
#include "app/Views/Launcher/CustomAppSheet.h"
#include "app/Web/AppIcons.h"

#include <QPainter>
#include <QPointer>

namespace mirovanti {

AppLauncherButton::AppLauncherButton(int size, AppSettings& settings, bool browserAndStorage, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_settings(settings)
{
    setFixedSize(size, size);
    setToolTip(QStringLiteral("Mirovanti"));
    setAccessibleName(QStringLiteral("Mirovanti"));
    setObjectName(QStringLiteral("app-launcher-button"));
    setFocusPolicy(Qt::TabFocus);
    if (!browserAndStorage) {
        connect(this, &QAbstractButton::clicked, this,
            [&settings] { AppSection::select(AppSection::work(), settings); });
        return;
    }
    // The view gets `close` as its dismiss callback. The literal true holds because this line is
    // reached only with browserAndStorage.
    m_launcher.update([this](std::function<void()> close) -> QWidget* {
        return new AppLauncherView(WebAppStore::shared(), AppIcons::shared(), m_settings, true, std::move(close),
            [this] { addSite(); });
    });
    connect(this, &QAbstractButton::clicked, this, [this] { m_launcher.toggle(this); });
}

AppLauncherView* AppLauncherButton::launcher() const
{
    if (!m_launcher.isShown())
        return nullptr;
    return m_launcher.popover()->findChild<AppLauncherView*>();
}

void AppLauncherButton::addSite()
{
    if (m_launcher.isShown())
        m_launcher.popover()->close();
    // Held by both lambdas below, as open() returns at once and they run after this function has
    // ended.
    auto added = std::make_shared<bool>(false);
    auto* sheet = new CustomAppSheet(
        [this, added](const QString& name, const QString& address) {
            const std::optional<WebApp> app = WebAppStore::shared().addCustom(name, address);
            // A refused site leaves the flag false, so the launcher returns when the sheet
            // finishes.
            if (!app)
                return;
            *added = true;
            AppSection::select(AppSection::webApp(app->id), m_settings);
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, added] {
        if (!*added)
            m_launcher.toggle(this);
    });
    sheet->open();
}

void AppLauncherButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AppLauncherButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AppLauncherButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::secondary, palette()), m_hovered ? 0.14 : 0.08));
    painter.drawRoundedRect(square, m_size * 0.26, m_size * 0.26);
    // Chosen by drawn side, not button size: 44 gives 31.68 and takes the small image, 45 gives
    // 32.4 and takes the other.
    const QImage& mark = m_size * 0.72 <= 32 ? BrandImages::markSmall() : BrandImages::mark();
    const qreal side = m_size * 0.72;
    painter.drawImage(QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), mark);
}

} // namespace mirovanti
