/*
 * Shows one state of a pasted-text import as a row of symbol or ring, status text and buttons. The
 * state is read from the entry in the constructor and not followed afterwards, so a change of
 * state needs a new chip. Remove and Retry only call the functions handed in; the chip does not
 * touch the import itself.
 */
#include "app/Views/Composer/HarnessTextImportChip.h"

#include "app/Style/ComposerStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

namespace mirovanti {

using namespace ComposerStyle;

QString HarnessTextImportChip::preparedText(const HarnessTextImports::Prepared& prepared)
{
    // The default locale sets digit grouping and the unit's wording. Sizes count in thousands
    // without decimals, so 48,200 bytes read "48 kB" in English, which the replacement turns into
    // "48 KB".
    const QLocale locale;
    return QStringLiteral("Pasted text · ") + locale.toString(prepared.lines) + QStringLiteral(" lines · ")
         + locale.formattedDataSize(prepared.bytes, 0, QLocale::DataSizeSIFormat).replace(QStringLiteral("kB"), QStringLiteral("KB"));
}

HarnessTextImportChip::HarnessTextImportChip(const HarnessTextImports::Entry& entry, std::function<void()> remove,
                                             std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(7);
    // An error takes precedence over a prepared result, and an entry with neither counts as still
    // preparing.
    if (entry.error) {
        setToolTip(*entry.error);
        row->addWidget(new ComposerSymbol(QStringLiteral("exclamationmark.triangle"), 10.5, secondary, this));
        m_status = QStringLiteral("Could not prepare pasted text");
    } else if (entry.prepared) {
        setToolTip(entry.prepared->preview);
        row->addWidget(new ComposerSymbol(QStringLiteral("doc.text"), 10.5, secondary, this));
        m_status = preparedText(*entry.prepared);
    } else {
        setToolTip(QStringLiteral("Preparing pasted text safely in the background"));
        auto* ring = new WorkingRing(secondary(this), 14, 1.6, this);
        row->addWidget(ring);
        m_status = QStringLiteral("Pasted text · Preparing…");
    }
    row->addWidget(new ComposerText(m_status, systemFont(10.5), primary, this));
    // An empty retry function leaves the button out. Remove has no such test, so it must be
    // callable.
    if (entry.error && retry) {
        auto* again = new QPushButton(QStringLiteral("Retry"), this);
        again->setFlat(true);
        again->setFont(systemFont(10.5));
        again->setCursor(Qt::PointingHandCursor);
        connect(again, &QPushButton::clicked, this, [retry] { retry(); });
        row->addWidget(again);
    }
    // The stretch takes the spare width and keeps the close button at the right edge.
    row->addStretch(1);
    auto* close = new ComposerGlyphButton(QStringLiteral("xmark"), 9, secondary, QSize(16, 16), this);
    close->setAccessibleName(QStringLiteral("Remove pasted text"));
    connect(close, &QAbstractButton::clicked, this, [remove] { remove(); });
    row->addWidget(close);
}

void HarnessTextImportChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary(this), 0.05));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

} // namespace mirovanti
