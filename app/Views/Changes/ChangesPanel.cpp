/*
 * Keeps the Changes panel in step with a data snapshot. The column holds, from the top, the header
 * area, the tab row, an optional error banner, an optional operation note, a divider and the
 * stacked pages. setData swaps in the new snapshot, rebuilds only the rows whose inputs differ,
 * and ends in showTab, which picks the page or a placeholder text. Clicks either call one of the
 * given actions or change local state and queue a rebuild, because the pressed button belongs to
 * the row being replaced. Rows are inserted by fixed index, so their order in the column matters.
 */
#include "app/Views/Changes/ChangesPanel.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Changes/ChangesChecks.h"
#include "app/Views/Changes/ChangesHeader.h"
#include "app/Views/Changes/ChangesParts.h"
#include "app/Views/Changes/ChangesReview.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "core/Foundation/RelativeDate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// What a file tab shows before the folder's first reading ends: its files are not known yet.
const QString changesReadingText = QStringLiteral("Reading the changes\u2026");

// A box on a faint fill (the confirmations).
class ChangesBox : public QWidget {
public:
    explicit ChangesBox(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(box, changesPrimary(*this, 0.035));
    }
};

// A tab: its title and, when it has one, its number.
class ChangesTabButton : public PlainButton {
public:
    // The checked state mirrors the selection, but painting reads m_selected, so a click that
    // toggles the check does not change the look by itself. The selection is fixed for the
    // button's life; rebuildTabs makes new buttons instead.
    ChangesTabButton(ChangesTab tab, std::optional<int> count, bool selected, QWidget* parent)
        : PlainButton(parent)
        , m_tab(tab)
        , m_count(count)
        , m_selected(selected)
    {
        setText(toString(tab));
        setAccessibleName(text());
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFont(systemFont(12, selected ? QFont::Medium : QFont::Normal));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    ChangesTab tab() const { return m_tab; }
    std::optional<int> count() const { return m_count; }
    QSize sizeHint() const override
    {
        // A 50 px title with a 12 px number gives 50 + 16 + 12 + 5 = 83. paintEvent puts the
        // number at 8 + 50 + 5 = 63, so it ends at 75 and leaves 8 on the right. Fonts and gaps
        // must match in both methods.
        int width = QFontMetrics(font()).horizontalAdvance(text()) + 16;
        if (m_count)
            width += QFontMetrics(monospacedFont(10.5)).horizontalAdvance(QString::number(*m_count)) + 5;
        return {width, 24};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(fill, changesPrimary(*this, 0.10));
        }
        painter.setFont(font());
        painter.setPen(m_selected ? changesPrimary(*this) : changesSecondary(*this));
        const int titleWidth = QFontMetrics(font()).horizontalAdvance(text());
        painter.drawText(QRect(8, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_count) {
            painter.setFont(monospacedFont(10.5));
            painter.setPen(m_tab == ChangesTab::checks ? changesTint(*this, TintColor::red) : changesSecondary(*this, 0.65));
            painter.drawText(QRect(8 + titleWidth + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                QString::number(*m_count));
        }
    }

private:
    ChangesTab m_tab;
    std::optional<int> m_count;
    bool m_selected;
};

// The error row's dismiss button.
class ChangesDismissButton : public PlainButton {
public:
    explicit ChangesDismissButton(QWidget* parent)
        : PlainButton(parent)
    {
        setAccessibleName(QStringLiteral("Dismiss error"));
        setToolTip(QStringLiteral("Dismiss error"));
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(QPointF(5, 5), symbolPixmap(QStringLiteral("xmark"), changesTint(*this, TintColor::orange), 10, devicePixelRatioF()));
    }
};

// The error row: orange on a faint orange fill.
class ChangesErrorBanner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(changesTint(*this, TintColor::orange), 0.10));
    }
};

// The note of an operation in progress: red on a faint red fill, behind its mark.
class ChangesOperationNote : public QWidget {
public:
    ChangesOperationNote(GitOperation operation, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("changesOperation"));
        auto* row = new QHBoxLayout(this);
        // The wide left margin keeps the text clear of the mark, which paintEvent draws straight
        // onto the widget at x = 12 with a size of 10: it ends at 22, leaving 8 before the text.
        row->setContentsMargins(30, 5, 8, 5);
        auto* text = new ChangesLine(gitOperationNote(operation), systemFont(11.5), Qt::ElideRight, this);
        text->setObjectName(QStringLiteral("changesOperationText"));
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor red = changesTint(*this, TintColor::red);
        painter.fillRect(rect(), withOpacity(red, 0.10));
        painter.drawPixmap(QPointF(12, (height() - 10) / 2.0),
            symbolPixmap(QStringLiteral("exclamationmark.triangle"), red, 10, devicePixelRatioF()));
    }
};

class ChangesDivider : public QWidget {
public:
    explicit ChangesDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), changesPrimary(*this, 0.16 * 0.45));
    }
};

// Deleting a layout item does not delete its widget, so each widget is retired separately. Only
// widgets placed directly in the layout are handled: a nested layout's item has no widget, and the
// widgets inside it would stay. The callers therefore add whole widgets, not sub-layouts.
void clearChangesLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            retireChangesWidget(widget);
        delete item;
    }
}

} // namespace

// An empty result means the tab shows no number, which differs from showing 0. After a reading
// with no files, the changes tab shows 0. The checks tab counts failures only: five checks with
// two failed give 2, and none failed gives no number. The review tab gives its comment count even
// at 0.
std::optional<int> ChangesPanelContent::count(ChangesTab tab, const ChangesPanelData& data)
{
    switch (tab) {
    case ChangesTab::allFiles: return std::nullopt;
    // Before the folder's first reading its files are unknown, not none.
    case ChangesTab::changes:
        return data.lastRefresh || !data.files.empty() ? std::optional(int(data.files.size())) : std::nullopt;
    case ChangesTab::checks: {
        const int failed = int(std::count_if(data.checks.begin(), data.checks.end(), [](const PRCheck& c) { return c.isFailed(); }));
        return failed > 0 ? std::optional(failed) : std::nullopt;
    }
    case ChangesTab::review: return int(data.comments.size());
    }
    return std::nullopt;
}

ChangesPanelContent::ChangesPanelContent(Actions actions, ChangesTab tab, MergeMethod mergeMethod, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_tab(tab)
    , m_mergeMethod(mergeMethod)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_top = new QVBoxLayout;
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(0);
    m_column->addLayout(m_top); // then the tab row and the error banner
    m_column->addWidget(new ChangesDivider(this));
    m_pages = new QStackedWidget(this);
    m_treeList = new ChangesFileList(ChangesFileList::Mode::tree, m_actions.diff, m_pages);
    m_fileList = new ChangesFileList(ChangesFileList::Mode::flat, m_actions.diff, m_pages);
    m_treeList->setObjectName(QStringLiteral("changesTree"));
    m_fileList->setObjectName(QStringLiteral("changesFiles"));
    // The tree and the flat list share one expanded file: whichever reports a change, both are set
    // to it, so switching tabs keeps the same file open.
    for (ChangesFileList* list : {m_treeList, m_fileList})
        connect(list, &ChangesFileList::expandedFileChanged, this, [this](const std::optional<QString>& path) {
            m_expandedFile = path;
            m_treeList->setExpandedFile(path);
            m_fileList->setExpandedFile(path);
        });
    m_checks = new ChangesChecks(m_actions.loadLog, m_actions.sendCheck, m_pages);
    m_review = new ChangesReview(m_actions.sendComment, m_pages);
    m_placeholder = new QWidget(m_pages);
    // This layout holds at most one ChangesEmpty, which showTab replaces when the text changes.
    new QVBoxLayout(m_placeholder);
    m_placeholder->layout()->setContentsMargins(0, 0, 0, 0);
    for (QWidget* page : {static_cast<QWidget*>(m_treeList), static_cast<QWidget*>(m_fileList),
             static_cast<QWidget*>(m_checks), static_cast<QWidget*>(m_review), m_placeholder})
        m_pages->addWidget(page);
    m_column->addWidget(m_pages, 1);
    // The first build runs on m_data as it stands before any setData call. The tab row must come
    // before the error and operation rows, whose insert indexes count it.
    rebuildTop();
    rebuildTabs();
    rebuildError();
    rebuildOperation();
    m_review->show({}, {});
    showTab();
}

ChangesPanelContent::~ChangesPanelContent() = default;

// The new snapshot is moved into m_data before anything is compared, because the rebuild methods
// read m_data rather than an argument. The old one stays alive as the other side of each
// comparison. Anything newly read by a rebuild method must also join its condition here, or that
// row will go stale.
void ChangesPanelContent::setData(ChangesPanelData data)
{
    const ChangesPanelData old = std::exchange(m_data, std::move(data));
    const ChangesPanelData& now = m_data;
    if (old.gitHub != now.gitHub || old.pr != now.pr || old.state != now.state || old.branch != now.branch
        || old.baseRef != now.baseRef || old.isMerging != now.isMerging || old.isCreatingPR != now.isCreatingPR)
        rebuildTop();
    // The tab row also carries the refresh button, whose tooltip is worked out from lastRefresh
    // when the row is built, so a new reading rebuilds it even when no count changed.
    bool tabsChanged = old.isRefreshing != now.isRefreshing || old.lastRefresh != now.lastRefresh;
    for (ChangesTab tab : allCases<ChangesTab>())
        tabsChanged = tabsChanged || count(tab, old) != count(tab, now);
    if (tabsChanged)
        rebuildTabs();
    if (old.error != now.error)
        rebuildError();
    if (old.operation != now.operation)
        rebuildOperation();
    if (old.files != now.files)
        m_fileList->setFiles(now.files);
    // The tree is only marked stale here; showTab hands it to the list when the all-files tab is
    // next shown with a non-empty tree. Changes made while another tab is open thus cost no list
    // update.
    if (old.tree != now.tree)
        m_treeCurrent = false;
    if (old.checks != now.checks || old.logs != now.logs)
        m_checks->show(now.checks, now.logs);
    if (old.comments != now.comments || old.reviews != now.reviews)
        m_review->show(now.comments, now.reviews);
    // Runs unconditionally, since the choice between page and placeholder also depends on fields
    // such as lastRefresh, gitHub and pr.
    showTab();
}

ChangesPanelContent::Place ChangesPanelContent::place() const
{
    // Only one diff offset is saved, taken from the flat list when it is the current page and
    // otherwise from the tree list, even when a placeholder, the checks or the review is showing.
    const ChangesFileList* shown = m_pages->currentWidget() == m_fileList ? m_fileList : m_treeList;
    return {m_tab, m_expandedFile, m_treeList->scrollOffset(), m_fileList->scrollOffset(), shown->diffScrollOffset()};
}

void ChangesPanelContent::restore(const Place& place)
{
    // The expanded file is set before the offsets are handed over, since the diff offset refers to
    // that file. Both lists get the same diff offset, but each its own list offset.
    setTab(place.tab);
    m_expandedFile = place.expandedFile;
    m_treeList->setExpandedFile(place.expandedFile);
    m_fileList->setExpandedFile(place.expandedFile);
    m_treeList->scrollWhenReady(place.treeScroll, place.diffScroll);
    m_fileList->scrollWhenReady(place.fileScroll, place.diffScroll);
}

// Does not emit tabChanged; only a click in the tab row does. Restoring a place therefore does not
// report back as a choice by the user.
void ChangesPanelContent::setTab(ChangesTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    rebuildTabs();
    showTab();
}

// The value is stored even when the confirmation is closed and no picker exists, so the next
// confirmMerge starts from it. Setting the index in code does not emit activated, so the
// setMergeMethod action is not called back.
void ChangesPanelContent::setMergeMethod(MergeMethod method)
{
    m_mergeMethod = method;
    if (auto* picker = findChild<QComboBox*>(QStringLiteral("changesMergeMethod")))
        picker->setCurrentIndex(int(method));
}

void ChangesPanelContent::rebuildTop()
{
    clearChangesLayout(m_top);
    // Without a ready GitHub connection the notice replaces the header and both confirmations. The
    // confirming flags are left as they are.
    if (!m_data.gitHub.isReady()) {
        m_top->addWidget(new ChangesAvailability(m_data.gitHub, m_actions.settings, this));
        return;
    }
    // Each callback toggles its flag, so a second press on the header button closes the
    // confirmation again. The rebuild is queued because it retires this very header while its
    // button is still emitting clicked; with the panel as context, the queued call is dropped if
    // the panel is destroyed first.
    auto* header = new ChangesHeader(
        m_data,
        [this] {
            m_confirmingMerge = !m_confirmingMerge;
            QMetaObject::invokeMethod(this, [this] { rebuildTop(); }, Qt::QueuedConnection);
        },
        [this] {
            m_confirmingCreate = !m_confirmingCreate;
            QMetaObject::invokeMethod(this, [this] { rebuildTop(); }, Qt::QueuedConnection);
        },
        this);
    m_top->addWidget(header);
    if (m_confirmingMerge && m_data.pr)
        m_top->addWidget(confirmMerge());
    if (m_confirmingCreate)
        m_top->addWidget(confirmCreate());
}

// Needs a pull request in m_data, whose number it reads without a test; rebuildTop checks for one
// first. The result is a margin widget around the box, so the caller can add and later retire it
// as one piece.
QWidget* ChangesPanelContent::confirmMerge()
{
    auto* outer = new QWidget(this);
    auto* margins = new QVBoxLayout(outer);
    margins->setContentsMargins(12, 0, 12, 8);
    auto* box = new ChangesBox(outer);
    box->setObjectName(QStringLiteral("changesConfirmMerge"));
    margins->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    auto* pickerRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Merge method"), box);
    title->setFont(systemFont(12));
    pickerRow->addWidget(title);
    auto* picker = new QComboBox(box);
    picker->setObjectName(QStringLiteral("changesMergeMethod"));
    picker->setAccessibleName(QStringLiteral("Merge method"));
    for (MergeMethod method : allCases<MergeMethod>())
        picker->addItem(MergeMethods::label(method));
    picker->setCurrentIndex(int(m_mergeMethod));
    connect(picker, &QComboBox::activated, this, [this](int index) {
        // Here the index is looked up in allCases, while setCurrentIndex uses the enumerator's own
        // value. The two agree only while allCases lists the methods in value order from 0.
        m_mergeMethod = allCases<MergeMethod>()[std::size_t(index)];
        if (m_actions.setMergeMethod)
            m_actions.setMergeMethod(m_mergeMethod);
    });
    pickerRow->addWidget(picker, 1);
    column->addLayout(pickerRow);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new ProjectSettingsPillButton(QStringLiteral("Cancel"), {}, std::nullopt, box);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_confirmingMerge = false;
        QMetaObject::invokeMethod(this, [this] { rebuildTop(); }, Qt::QueuedConnection);
    });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* merge = new TintCapsuleButton(TintColor::red, box);
    merge->setObjectName(QStringLiteral("changesConfirmMergeButton"));
    merge->setText(QStringLiteral("Merge pull request #") + QString::number(m_data.pr->number));
    // The box can still be open when the state changes, for example from ready to checksPending,
    // so readiness is tested here as well as in the header. setData rebuilds the top on such a
    // change.
    merge->setEnabled(m_data.state == PRState::ready && !m_data.isMerging);
    connect(merge, &QAbstractButton::clicked, this, [this] {
        // The flag is cleared before the action runs, so a rebuild set off during or after it no
        // longer adds the box.
        m_confirmingMerge = false;
        QMetaObject::invokeMethod(this, [this] { rebuildTop(); }, Qt::QueuedConnection);
        if (m_actions.merge)
            m_actions.merge();
    });
    buttons->addWidget(merge);
    column->addLayout(buttons);
    return outer;
}

QWidget* ChangesPanelContent::confirmCreate()
{
    auto* outer = new QWidget(this);
    auto* margins = new QVBoxLayout(outer);
    margins->setContentsMargins(12, 0, 12, 8);
    auto* box = new ChangesBox(outer);
    box->setObjectName(QStringLiteral("changesConfirmCreate"));
    margins->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    // The header offers creation only when both names are present; the fallback words serve if a
    // later snapshot drops one while this confirmation is open.
    auto* sentence = new QLabel(QStringLiteral("Push ") + m_data.branch.value_or(QStringLiteral("branch"))
            + QStringLiteral(" and open a pull request against ") + m_data.baseRef.value_or(QStringLiteral("base"))
            + QStringLiteral("?"),
        box);
    sentence->setObjectName(QStringLiteral("changesCreateSentence"));
    sentence->setWordWrap(true);
    sentence->setFont(systemFont(12));
    column->addWidget(sentence);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new ProjectSettingsPillButton(QStringLiteral("Cancel"), {}, std::nullopt, box);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_confirmingCreate = false;
        QMetaObject::invokeMethod(this, [this] { rebuildTop(); }, Qt::QueuedConnection);
    });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* create = new ProjectSettingsPillButton(QStringLiteral("Create PR"), {}, Brand::accent, box);
    create->setObjectName(QStringLiteral("changesConfirmCreateButton"));
    connect(create, &QAbstractButton::clicked, this, [this] {
        m_confirmingCreate = false;
        QMetaObject::invokeMethod(this, [this] { rebuildTop(); }, Qt::QueuedConnection);
        if (m_actions.createPR)
            m_actions.createPR();
    });
    buttons->addWidget(create);
    column->addLayout(buttons);
    return outer;
}

// Builds a complete new row, with counts, selection and refresh state taken from the current
// fields, and then puts it in place of the old one.
void ChangesPanelContent::rebuildTabs()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("changesTabs"));
    auto* tabs = new QHBoxLayout(row);
    tabs->setContentsMargins(8, 4, 8, 4);
    tabs->setSpacing(2);
    for (ChangesTab tab : allCases<ChangesTab>()) {
        auto* button = new ChangesTabButton(tab, count(tab, m_data), tab == m_tab, row);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            // Rebuilt on the event loop, not under the pressed button.
            QMetaObject::invokeMethod(this, [this, tab] {
                setTab(tab);
                // Sent after setTab, so a listener that calls place() already sees the new tab. It
                // is also sent when the current tab is pressed again, although setTab then returns
                // early.
                Q_EMIT tabChanged(tab);
            }, Qt::QueuedConnection);
        });
        tabs->addWidget(button);
    }
    tabs->addStretch(1);
    if (m_data.isRefreshing) {
        auto* slot = new QWidget(row);
        slot->setObjectName(QStringLiteral("changesRefreshing"));
        slot->setFixedSize(22, 22);
        auto* ring = changesProgress(12, slot);
        ring->move(5, 5);
        tabs->addWidget(slot);
    } else {
        auto* refresh = new ProjectSettingsIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh changes"), row);
        refresh->setObjectName(QStringLiteral("changesRefresh"));
        if (m_data.lastRefresh)
            refresh->setToolTip(QStringLiteral("Updated ")
                + abbreviatedRelativeDate(*m_data.lastRefresh, QDateTime::currentDateTimeUtc()));
        connect(refresh, &QAbstractButton::clicked, this, [this] {
            if (m_actions.refresh)
                m_actions.refresh();
        });
        tabs->addWidget(refresh);
    }
    // The first call finds no row and inserts one right after the top layout; later calls reuse
    // that position, so indexes 2 and 3 remain right for the banner and the note.
    if (m_tabRow) {
        m_column->replaceWidget(m_tabRow, row);
        retireChangesWidget(m_tabRow);
    } else {
        m_column->insertWidget(1, row);
    }
    m_tabRow = row;
}

void ChangesPanelContent::rebuildError()
{
    QWidget* banner = nullptr;
    if (m_data.error) {
        banner = new ChangesErrorBanner(this);
        banner->setObjectName(QStringLiteral("changesError"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 5, 8, 5);
        const QString whole = *m_data.error;
        // Shows the first line that is not empty: "\nfatal: no remote\nhint" gives "fatal: no
        // remote". The tooltip keeps the whole message.
        auto* text = new ChangesLine(whole.section(QLatin1Char('\n'), 0, 0, QString::SectionSkipEmpty), systemFont(11.5),
            Qt::ElideRight, banner);
        text->setObjectName(QStringLiteral("changesErrorText"));
        text->setColor(changesTint(*this, TintColor::orange));
        text->setFixedToolTip(whole);
        row->addWidget(text, 1);
        auto* dismiss = new ChangesDismissButton(banner);
        // Only asks for the error to be cleared; the banner goes when setData brings a snapshot
        // without it.
        connect(dismiss, &QAbstractButton::clicked, this, [this] {
            if (m_actions.clearError)
                m_actions.clearError();
        });
        row->addWidget(dismiss);
    }
    // The old banner leaves the column before the new one goes in at index 2. An operation note
    // already there moves by itself: down to 3 when a banner is inserted, back to 2 when it is
    // removed.
    if (m_error) {
        m_column->removeWidget(m_error);
        retireChangesWidget(m_error);
    }
    m_error = banner;
    if (banner)
        m_column->insertWidget(2, banner);
}

// Reads m_error to choose its index, so setData and the constructor call it after rebuildError.
// The pointer is reset before the early return, so that a finished operation leaves no pointer to
// a retired note.
void ChangesPanelContent::rebuildOperation()
{
    if (m_operation) {
        m_column->removeWidget(m_operation);
        retireChangesWidget(m_operation);
        m_operation = nullptr;
    }
    if (!m_data.operation)
        return;
    m_operation = new ChangesOperationNote(*m_data.operation, this);
    // Below the tab row and the error banner.
    m_column->insertWidget(m_error ? 3 : 2, m_operation);
}

void ChangesPanelContent::showTab()
{
    // Every model change lands here; a text that stays the same stays the same widget, since a new one
    // would show only on the loop's next turn.
    const auto placeholder = [this](const QString& message, const std::optional<QString>& detail = std::nullopt) {
        // The item is null until the first placeholder is shown. An existing one is kept only if
        // both its message and its detail match, so a branch change alone replaces it.
        QLayoutItem* shown = m_placeholder->layout()->itemAt(0);
        auto* empty = shown ? dynamic_cast<ChangesEmpty*>(shown->widget()) : nullptr;
        if (!empty || !empty->says(message, detail)) {
            clearChangesLayout(m_placeholder->layout());
            m_placeholder->layout()->addWidget(new ChangesEmpty(message, detail, m_placeholder));
        }
        m_pages->setCurrentWidget(m_placeholder);
    };
    switch (m_tab) {
    case ChangesTab::allFiles:
        // An empty tree means two things: after a reading there is nothing to show, and before one
        // the content is still unknown. lastRefresh tells them apart.
        if (m_data.tree.empty()) {
            if (m_data.lastRefresh)
                placeholder(QStringLiteral("No files to show."), m_data.branch);
            else
                placeholder(changesReadingText);
            return;
        }
        // Reached only with a non-empty tree, so a tree that empties and fills again is still
        // marked stale and gets handed over then.
        if (!m_treeCurrent) {
            m_treeList->setTree(m_data.tree.shared());
            m_treeCurrent = true;
        }
        m_pages->setCurrentWidget(m_treeList);
        return;
    case ChangesTab::changes:
        // Must precede the next test, which would otherwise report no changes before the folder
        // has been read.
        if (m_data.files.empty() && !m_data.lastRefresh) {
            placeholder(changesReadingText);
            return;
        }
        if (m_data.files.empty()) {
            placeholder(QStringLiteral("No changes against ") + m_data.baseRef.value_or(QStringLiteral("base"))
                    + QStringLiteral("."),
                m_data.branch);
            return;
        }
        m_pages->setCurrentWidget(m_fileList);
        return;
    // Without GitHub the notice above the tabs says why; the page does not say it again.
    case ChangesTab::checks:
        // The tests go from the outer cause inwards, so the text names the first thing lacking:
        // GitHub, then the pull request, then the checks themselves.
        if (!m_data.gitHub.isReady())
            placeholder(QStringLiteral("Checks come from the branch's pull request on GitHub."));
        else if (!m_data.pr)
            placeholder(QStringLiteral("Open a pull request to see its checks."));
        else if (m_data.checks.empty())
            placeholder(QStringLiteral("No checks reported yet."));
        else
            m_pages->setCurrentWidget(m_checks);
        return;
    case ChangesTab::review:
        if (!m_data.gitHub.isReady())
            placeholder(QStringLiteral("Review comments come from the branch's pull request on GitHub."));
        else
            m_pages->setCurrentWidget(m_review);
        return;
    }
}

} // namespace mirovanti
