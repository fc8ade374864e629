/*
 * Shows one page of a design live at the width of a chosen device, below a header with the page,
 * device and motion controls. A change of page, device or setting goes through rebuildContent,
 * which keeps or replaces the web view, places it and updates the header. Geometry flows the other
 * way: layoutHeader sizes the content area, whose resize event comes back through eventFilter to
 * placeContent. The selected page and reduced motion live in bindings owned outside, which are
 * read afresh on each rebuild, so a change made elsewhere needs a call to refresh.
 */
#include "app/Design/DesignLivePreview.h"

#include "app/Design/DesignPagePill.h"
#include "app/Design/DesignPhoneFrame.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SwitchButton.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignArtboards.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>
#include <vector>

namespace mirovanti {

namespace {

constexpr int headerInset = 10;
constexpr int headerSpacing = 12;

// The three device segments on one capsule ground.
class DesignDeviceSegments : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints just the ground; the buttons are child widgets and draw themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

// The desktop takes whatever width the pane has, so no number is given for it.
QString deviceTooltip(DesignDevice device)
{
    if (device == DesignDevice::desktop)
        return QStringLiteral("Desktop · full width");
    return device.title() + QStringLiteral(" · ") + QString::number(device.width()) + QStringLiteral(" px");
}

} // namespace

// Builds the header by hand, without a layout on it, because layoutHeader decides how its items
// wrap. The pill, size label and switch must exist before applyColours and rebuildContent run at
// the end, since both reach into them.
DesignLivePreview::DesignLivePreview(QString root, QStringList artboards, DesignBinding<std::optional<QString>> selected,
                                     DesignBinding<bool> reducedMotion, DesignDevice initialDevice,
                                     std::function<void(const DesignArtboardView::Status&)> onStatus,
                                     QWidget* accessory, QWidget* leading, QWidget* parent)
    : QWidget(parent)
    , m_root(std::move(root))
    , m_artboards(std::move(artboards))
    , m_selected(std::move(selected))
    , m_reducedMotionBinding(std::move(reducedMotion))
    , m_onStatus(std::move(onStatus))
    , m_device(initialDevice)
    , m_header(new QWidget(this))
    , m_leading(leading)
    , m_accessory(accessory)
    , m_divider(new PanelDivider(1, this))
    , m_content(new QWidget(this))
    , m_empty(new QLabel(QStringLiteral("No artboards to preview"), m_content))
{
    // Both host widgets are optional. Placed under the header, they share its coordinates and
    // their changes of size reach its event filter.
    if (m_leading)
        m_leading->setParent(m_header);
    if (m_accessory)
        m_accessory->setParent(m_header);
    m_pill = new DesignPagePill(
        [this](const QString& artboard) {
            // The binding is written first because rebuildContent reads the page back from it.
            m_selected.set(artboard);
            rebuildContent();
        },
        [this] { reload(); }, m_header);

    m_devicePicker = new QWidget(m_header);
    auto* pickerRow = new QHBoxLayout(m_devicePicker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(8);
    auto* segments = new DesignDeviceSegments(m_devicePicker);
    segments->setAccessibleName(QStringLiteral("Viewport"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    // A button group is exclusive by default, so checking one device unchecks the one before.
    m_devices = new QButtonGroup(this);
    for (const DesignDevice device : DesignDevice::allCases) {
        auto* button = new SymbolButton(device.symbol(), device.title(), 24, 15, segments);
        button->setCheckable(true);
        button->setToolTip(deviceTooltip(device));
        // The device's own value serves as the button id, which lets the click handler and
        // deviceButton convert between the two without a table.
        m_devices->addButton(button, int(device.value()));
        segmentRow->addWidget(button);
    }
    // idClicked comes from a click and not from setChecked, so updateHeader can check a button
    // without setting the device again.
    connect(m_devices, &QButtonGroup::idClicked, this,
            [this](int id) { setDevice(DesignDevice(DesignDevice::Case(id))); });
    pickerRow->addWidget(segments);
    m_sizeLabel = new QLabel(m_devicePicker);
    m_sizeLabel->setFont(monospacedFont(11));
    pickerRow->addWidget(m_sizeLabel);

    m_toggle = new QWidget(m_header);
    auto* toggleRow = new QHBoxLayout(m_toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(6);
    auto* toggleText = new QLabel(QStringLiteral("Reduced motion"), m_toggle);
    toggleText->setFont(systemFont(12));
    m_reducedMotion = new SwitchButton(QStringLiteral("Reduced motion"), m_toggle);
    toggleRow->addWidget(toggleText);
    toggleRow->addWidget(m_reducedMotion);
    // Listens to clicked rather than toggled for the same reason: updateHeader sets the switch
    // from the binding and must not write it back.
    connect(m_reducedMotion, &QAbstractButton::clicked, this, [this](bool on) {
        m_reducedMotionBinding.set(on);
        refresh();
    });

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(systemFont(12));
    applyColours();
    m_content->installEventFilter(this);
    // A widget of the header whose size changes after it was placed (the host's mode group) asks for a layout.
    m_header->installEventFilter(this);
    rebuildContent();
}

// Gives the selected page while it exists, otherwise the first one, or nothing for an empty list.
// With the pages `home` and `about` and the selection `pricing` it gives `home`. The fallback is
// not written to the binding, so the selected page is shown again once it is back in the list.
std::optional<QString> DesignLivePreview::current() const
{
    const std::optional<QString> selected = m_selected.get();
    if (selected && m_artboards.contains(*selected))
        return selected;
    if (m_artboards.isEmpty())
        return std::nullopt;
    return m_artboards.first();
}

int DesignLivePreview::shownWidth(DesignDevice device, double availableWidth)
{
    // Before the content has been measured the available width may still be zero; the desktop then
    // reports its nominal width. Fractions are cut, so 812.7 becomes 812.
    if (device == DesignDevice::desktop && availableWidth > 0)
        return int(availableWidth);
    return device.width();
}

QString DesignLivePreview::sizeText() const
{
    if (m_device == DesignDevice::phone)
        return QStringLiteral("390 × 844 pt");
    return QString::number(shownWidth(m_device, m_availableWidth)) + QStringLiteral(" px · 100%");
}

// The width the page is laid out at. For the desktop it reads the content area directly instead of
// the stored measurement, and is at least 1 so that the view does not collapse to nothing.
int DesignLivePreview::viewportWidth() const
{
    if (m_device == DesignDevice::desktop)
        return std::max(1, m_content->width());
    return m_device.width();
}

QAbstractButton* DesignLivePreview::deviceButton(DesignDevice device) const
{
    return m_devices->button(int(device.value()));
}

void DesignLivePreview::setArtboards(const QStringList& artboards)
{
    // An unchanged list is dropped here, so a host may pass its list as often as it likes without
    // a rebuild.
    if (artboards == m_artboards)
        return;
    m_artboards = artboards;
    rebuildContent();
}

// For the host to call after it changed a binding itself, since nothing here watches them.
void DesignLivePreview::refresh()
{
    rebuildContent();
}

void DesignLivePreview::setDevice(DesignDevice device)
{
    if (device == m_device)
        return;
    m_device = device;
    rebuildContent();
}

void DesignLivePreview::reload()
{
    // The new key makes the next value differ from the last one even though page, device and
    // settings are the same.
    ++m_refreshKey;
    rebuildContent();
}

// Gathers the present state into one value, used both to create the view and to update it.
// rebuildContent asks for it when there is a page to show, so the empty fallback for the name does
// not normally matter.
DesignArtboardView::Value DesignLivePreview::viewValue() const
{
    DesignArtboardView::Value value;
    value.root = m_root;
    value.artboard = DesignArtboards::folder + u'/' + current().value_or(QString()) + QStringLiteral(".tsx");
    // The device's nominal width, also for the desktop; the room the view really gets is set by
    // placeContent.
    value.width = m_device.width();
    value.reducedMotion = m_reducedMotionBinding.get();
    value.mode = DesignRenderMode::preview;
    value.phoneFrame = m_device == DesignDevice::phone;
    value.refreshKey = m_refreshKey;
    value.onStatus = m_onStatus;
    return value;
}

// The one place that creates, replaces or updates the web view. It may be called at any time, also
// when nothing has changed: the view then stays and receives its value again.
void DesignLivePreview::rebuildContent()
{
    const std::optional<QString> shown = current();
    const bool phone = m_device == DesignDevice::phone;
    // A new page, or a move to or from the phone, gets a new web view.
    if (m_view && (m_viewArtboard != shown || (m_phone != nullptr) != phone)) {
        // At most one of the two containers exists, and deleting a null pointer does nothing. The
        // stage belongs to the scroller and goes with it, so its pointer has to be cleared as
        // well. Changing between devices other than the phone does not come here, because they
        // share the scroller.
        delete m_phone;
        m_phone = nullptr;
        delete m_scroller;
        m_scroller = nullptr;
        m_stage = nullptr;
        m_viewArtboard.reset();
    }
    m_empty->setVisible(!shown);
    if (shown && !m_view) {
        auto* view = new DesignArtboardView(viewValue(), m_content);
        m_view = view;
        m_viewArtboard = shown;
        if (phone) {
            m_phone = new DesignPhoneFrame(view, m_content);
            // The frame is scaled to fit the pane, and the page is zoomed by the same scale.
            connect(m_phone, &DesignPhoneFrame::scaleChanged, view, &DesignArtboardView::setZoom);
            m_phone->show();
        } else {
            m_scroller = new QScrollArea(m_content);
            m_scroller->setFrameShape(QFrame::NoFrame);
            // placeContent makes the stage no taller than the visible area, so there is nothing
            // for this area to scroll vertically.
            m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The stage gets its size from placeContent, not from the scroll area.
            m_scroller->setWidgetResizable(false);
            // Created without a parent, because setWidget hands it to the scroll area.
            m_stage = new QWidget;
            m_stage->setAutoFillBackground(false);
            view->setParent(m_stage);
            m_scroller->setWidget(m_stage);
            m_scroller->viewport()->setAutoFillBackground(false);
            m_scroller->show();
        }
        // Giving a widget a new parent hides it, so the view must be shown after it has moved into
        // its container.
        view->show();
    } else if (m_view) {
        m_view->setValue(viewValue());
    }
    placeContent();
    updateHeader();
}

// Fits the view into the content area. With 600 pixels of room and a viewport of 768 the stage is
// 768 wide and scrolls sideways. With 1000 pixels the stage is 1000 wide and the view stands at
// (1000 - 768) / 2 = 116. The desktop viewport equals the room and so does not scroll.
void DesignLivePreview::placeContent()
{
    const QRect area = m_content->rect();
    m_empty->setGeometry(area);
    if (m_phone)
        m_phone->setGeometry(area);
    if (m_scroller && m_view) {
        const int viewport = viewportWidth();
        const bool scrolls = viewport > area.width();
        // Switched fully on or off instead of as needed, so that the height taken off below agrees
        // with what is on screen.
        m_scroller->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_scroller->setGeometry(area);
        const int height =
            std::max(1, area.height() - (scrolls ? m_scroller->horizontalScrollBar()->sizeHint().height() : 0));
        m_stage->resize(std::max(viewport, area.width()), height);
        m_view->setGeometry((m_stage->width() - viewport) / 2, 0, viewport, height);
    }
}

void DesignLivePreview::updateHeader()
{
    const std::optional<QString> shown = current();
    m_pill->setPages(m_root, m_artboards, shown);
    m_sizeLabel->setText(sizeText());
    deviceButton(m_device)->setChecked(true);
    m_reducedMotion->setChecked(m_reducedMotionBinding.get());
    // Last, because the pill's pages and the size text change the widths the header is arranged
    // by.
    layoutHeader();
}

namespace {

// One row of the header: items from its left end, the page pill, items that
// end at its right end; `gap` is the least space before the right items.
struct DesignHeaderRow {
    // Each widget is kept with the size hint read once per layout, so the test for fitting and the
    // placing use the same numbers.
    std::vector<std::pair<QWidget*, QSize>> left;
    bool pill = false;
    std::vector<std::pair<QWidget*, QSize>> right;
    // Counts in rows without the pill; beside the pill headerSpacing applies.
    int gap = headerSpacing;
};

// Spacing goes between items and not around them: widths of 100 and 50 give 100 + 12 + 50 = 162.
int headerItemsWidth(const std::vector<std::pair<QWidget*, QSize>>& items)
{
    int width = 0;
    for (const auto& item : items)
        width += (width > 0 ? headerSpacing : 0) + item.second.width();
    return width;
}

// The least width at which nothing in the row touches. A left side of 100, a pill of 150 and a
// right side of 200 need 450 + 2 * 12 = 474. Without the pill, 60 and 80 with a gap of 8 need 148.
int headerRowWidth(const DesignHeaderRow& row, int pill)
{
    const int left = headerItemsWidth(row.left);
    const int right = headerItemsWidth(row.right);
    int width = left + right;
    if (row.pill)
        width += pill + (left > 0 ? headerSpacing : 0) + (right > 0 ? headerSpacing : 0);
    else if (left > 0 && right > 0)
        width += row.gap;
    return width;
}

} // namespace

// Measures the items, picks the arrangement with the fewest rows that fits, places it row by row
// and gives the rest of the pane to the divider and the content. It runs on a resize, on a layout
// request from the header and after each header update.
void DesignLivePreview::layoutHeader()
{
    const int width = this->width();
    const int inner = std::max(0, width - 2 * headerInset);
    // The host may take its widgets back before this pane goes: those are no longer placed here.
    const auto ours = [this](QWidget* widget) { return widget && widget->parentWidget() == m_header; };
    std::vector<std::pair<QWidget*, QSize>> leading;
    if (ours(m_leading))
        leading.emplace_back(m_leading, m_leading->sizeHint());
    const std::pair<QWidget*, QSize> picker {m_devicePicker, m_devicePicker->sizeHint()};
    std::vector<std::pair<QWidget*, QSize>> actions {{m_toggle, m_toggle->sizeHint()}};
    if (ours(m_accessory))
        actions.emplace_back(m_accessory, m_accessory->sizeHint());
    std::vector<std::pair<QWidget*, QSize>> right {picker};
    right.insert(right.end(), actions.begin(), actions.end());

    // The first arrangement whose natural width fits; the last when none does.
    std::vector<std::vector<DesignHeaderRow>> arrangements {
        {{leading, true, right}},
        {{leading, true, {}}, {{picker}, false, actions, 8}},
        {{leading, false, {}}, {{}, true, {}}, {{picker}, false, actions, 8}},
        {{leading, false, {}}, {{}, true, {}}, {{picker}, false, {}}, {{}, false, actions}},
    };
    // The narrowest pane: each action on a row of its own.
    if (actions.size() > 1) {
        // With the toggle as the single action this would equal the last arrangement above, so it
        // is added just when there is an accessory too.
        std::vector<DesignHeaderRow> stacked {{leading, false, {}}, {{}, true, {}}, {{picker}, false, {}}};
        for (const auto& action : actions)
            stacked.push_back({{}, false, {action}});
        arrangements.push_back(stacked);
    }
    const int idealPill = m_pill->sizeHint().width();
    size_t chosen = 0;
    // Every row must fit with the pill at its ideal width. The last arrangement is taken untested,
    // and the pill may have to shrink there.
    while (chosen + 1 < arrangements.size()
           && std::any_of(arrangements[chosen].begin(), arrangements[chosen].end(),
                          [&](const DesignHeaderRow& row) { return headerRowWidth(row, idealPill) > inner; }))
        ++chosen;
    const std::vector<DesignHeaderRow>& rows = arrangements[chosen];
    m_headerRows = int(rows.size());

    // Centres an item in its row: a height of 24 in a row of 30 starts 3 pixels down.
    const auto place = [](QWidget* widget, int x, int rowTop, int rowHeight, QSize size) {
        widget->setGeometry(x, rowTop + (rowHeight - size.height()) / 2, size.width(), size.height());
    };
    int top = headerInset;
    for (const DesignHeaderRow& row : rows) {
        int rowHeight = row.pill ? m_pill->sizeHint().height() : 0;
        for (const auto* items : {&row.left, &row.right})
            for (const auto& item : *items)
                rowHeight = std::max(rowHeight, item.second.height());
        int x = headerInset;
        for (const auto& [widget, size] : row.left) {
            place(widget, x, top, rowHeight, size);
            x += size.width() + headerSpacing;
        }
        // The loop leaves one spacing too many behind the last item, which is taken off again
        // here.
        const int leftEnd = row.left.empty() ? headerInset : x - headerSpacing;
        int end = width - headerInset;
        // Placed from the last item backwards, so the last one ends at the right inset and the
        // order on screen is that of the list.
        for (auto item = row.right.rbegin(); item != row.right.rend(); ++item) {
            end -= item->second.width();
            place(item->first, end, top, rowHeight, item->second);
            end -= headerSpacing;
        }
        const int rightStart = row.right.empty() ? width - headerInset : end + headerSpacing;
        if (row.pill) {
            // Between its neighbours, at most its ideal width and at least its
            // minimum unless the pane itself is narrower.
            const int from = row.left.empty() ? leftEnd : leftEnd + headerSpacing;
            const int to = row.right.empty() ? rightStart : rightStart - headerSpacing;
            const int pillWidth = std::clamp(to - from, std::min(m_pill->minimumWidth(), inner), idealPill);
            // In the middle of the header while each side's content fits in half of what it leaves.
            const int zone = (inner - pillWidth) / 2;
            // The room each side takes, with its spacing to the pill; the larger one decides. In a
            // pane of 800 the inner width is 780, and a pill of 180 leaves a zone of 300 on each
            // side. With 112 on the left and 250 on the right it is centred at 10 + 300 = 310.
            // With 312 on the right it would overlap, so it starts right after the left items at
            // 122.
            const int sides = std::max(leftEnd - headerInset + (row.left.empty() ? 0 : headerSpacing),
                                       width - headerInset - rightStart + (row.right.empty() ? 0 : headerSpacing));
            const int pillX = zone >= sides ? headerInset + zone : from;
            place(m_pill, pillX, top, rowHeight, QSize(pillWidth, m_pill->sizeHint().height()));
        }
        top += rowHeight + 10;
    }
    // Takes back the 10 pixels added after the last row and puts the bottom inset in their place.
    const int height = top - 10 + headerInset;
    m_header->setGeometry(0, 0, width, height);
    m_divider->setGeometry(0, height, width, 1);
    const QRect content(0, height + 1, width, std::max(0, this->height() - height - 1));
    // A new size here sends a resize event to the content, which eventFilter answers by placing
    // the view.
    if (m_content->geometry() != content)
        m_content->setGeometry(content);
}

void DesignLivePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

bool DesignLivePreview::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends this when a child's size hint changes. The header has no layout to handle it, so it
    // is done here.
    if (watched == m_header && event->type() == QEvent::LayoutRequest)
        layoutHeader();
    if (watched == m_content && event->type() == QEvent::Resize) {
        placeContent();
        // Only the width is measured; a change of height alone is not.
        if (m_content->width() != m_availableWidth) {
            // Stored before layoutHeader runs: a further resize to the same width then stops at
            // the test above and the two do not call each other without end.
            m_availableWidth = m_content->width();
            m_sizeLabel->setText(sizeText());
            // A longer width text needs its room in the header.
            layoutHeader();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The colour comes from this pane's palette, not from the labels' own, which already hold the
// colour set last time.
void DesignLivePreview::applyColours()
{
    for (QLabel* label : {m_sizeLabel, m_empty}) {
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
        label->setPalette(secondary);
    }
}

void DesignLivePreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Follows a change between light and dark. Setting the labels' palettes does not change this
    // widget's own, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// Fills the whole pane; the header and content are children and draw over it.
void DesignLivePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
