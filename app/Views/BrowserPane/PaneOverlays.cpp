/*
 * Builds the panels that lie over the page: a full cover for a failed load and two small capsules
 * for notices. They hold no state beyond their widgets and don't close themselves; each button
 * calls a function handed in by the owner, who decides what follows. Texts and colours are set at
 * construction, so showing another message means making another overlay.
 */
#include "app/Views/BrowserPane/PaneOverlays.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The parent is also the connection's context, so the callback can't run once the parent is
// destroyed. onDismiss is called without a check and must be set.
QAbstractButton* closeButton(QWidget* parent, std::function<void()> onDismiss)
{
    auto* button = new NavButton(QStringLiteral("xmark"), parent);
    button->setFixedSize(16, 16);
    button->setAccessibleName(QStringLiteral("Close"));
    QObject::connect(button, &QAbstractButton::clicked, parent, [onDismiss] { onDismiss(); });
    return button;
}

// Creating the layout with the toast as parent installs it there, so this must be called once per
// toast, before anything is added.
QHBoxLayout* capsuleRow(QWidget* toast, int spacing)
{
    auto* row = new QHBoxLayout(toast);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(spacing);
    return row;
}

} // namespace

ErrorOverlay::ErrorOverlay(const QString& message, const QString& url, std::function<void()> onRetry, QWidget* parent,
                           std::function<void()> onHome)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps the content in the
    // middle.
    column->addStretch(1);
    auto* symbol = new SymbolView(QStringLiteral("wifi.exclamationmark"), 26, this);
    symbol->setFixedSize(30, 30);
    symbol->setTint(systemColor(TintColor::orange, palette()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* heading = new PlainLabel(QStringLiteral("Couldn't load the page"), systemFont(13, QFont::Medium), this);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* description = new PlainLabel(message, captionFont(), this);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setMaximumWidth(320);
    description->setLevel(LabelLevel::secondary);
    column->addWidget(description, 0, Qt::AlignHCenter);
    auto* address = new PlainLabel(url, monospacedFont(10), this);
    address->setElideMode(Qt::ElideMiddle);
    address->setMaximumWidth(360);
    // An eliding label asks for no width of its own, so the text's width plus 2 is set as the
    // minimum. The cap keeps it within the maximum: an address 200 pixels wide gets 202, one of
    // 900 gets 360 and is cut in the middle.
    address->setMinimumWidth(std::min(360, address->fontMetrics().horizontalAdvance(url) + 2));
    address->setAlignment(Qt::AlignHCenter);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setLevel(LabelLevel::tertiary);
    column->addWidget(address, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* retry = new QPushButton(QStringLiteral("Retry"), this);
    retry->setFont(systemFont(11));
    connect(retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
    buttons->addWidget(retry);
    // An empty function means there is no home to go to, so the button is left out. onRetry has no
    // such test and must be set.
    if (onHome) {
        auto* home = new QPushButton(QStringLiteral("Go Home"), this);
        home->setFont(systemFont(11));
        connect(home, &QPushButton::clicked, this, [onHome] { onHome(); });
        buttons->addWidget(home);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

void ErrorOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// The radius of -1 makes FloatingSurface round the ends fully, whatever the height.
Toast::Toast(const QString& text, std::function<void()> onDismiss, QWidget* parent)
    : FloatingSurface(-1, parent)
{
    auto* row = capsuleRow(this, 8);
    auto* symbol = new SymbolView(QStringLiteral("square.and.arrow.down.on.square"), 13, this);
    symbol->setTint(systemColor(TintColor::blue, palette()));
    row->addWidget(symbol);
    auto* label = new PlainLabel(text, systemFont(11), this);
    label->setElideMode(Qt::ElideRight);
    // The same need for a minimum as with the address above: a short notice is shown whole, and
    // one wider than 320 pixels may be cut at its end.
    label->setMinimumWidth(std::min(320, label->fontMetrics().horizontalAdvance(text) + 2));
    row->addWidget(label, 1);
    row->addWidget(closeButton(this, std::move(onDismiss)));
}

DownloadToast::DownloadToast(const QString& file, std::function<void(const QString&)> onShow,
                             std::function<void()> onDismiss, QWidget* parent)
    : FloatingSurface(-1, parent)
{
    auto* row = capsuleRow(this, 10);
    auto* symbol = new SymbolView(QStringLiteral("arrow.down.circle.fill"), 15, this);
    symbol->setTint(systemColor(TintColor::green, palette()));
    row->addWidget(symbol);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addWidget(new PlainLabel(QStringLiteral("Downloaded"), systemFont(11, QFont::Medium), this));
    // Only the file's name is shown; the button below passes on the full path.
    auto* name = new PlainLabel(QFileInfo(file).fileName(), systemFont(10), this);
    name->setLevel(LabelLevel::secondary);
    lines->addWidget(name);
    row->addLayout(lines);
    auto* show = new QPushButton(QStringLiteral("Show"), this);
    show->setFont(systemFont(11));
    // The lambda takes its own copy of onDismiss, so this connection has to be made before the
    // original is moved into the close button below. The file is shown first and the toast
    // dismissed after it.
    connect(show, &QPushButton::clicked, this, [file, onShow, onDismiss] {
        onShow(file);
        onDismiss();
    });
    row->addWidget(show);
    row->addWidget(closeButton(this, std::move(onDismiss)));
}

} // namespace mirovanti
