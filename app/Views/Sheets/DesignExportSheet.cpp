/*
 * Exports a design's pages and theme into a project folder after showing the list of files, and
 * saves a whole design project as a zip. Each control changes m_options or m_destination and leads
 * to refresh, which redraws the form and keeps the listed plan in m_shownPlan; exportFiles runs
 * exactly that plan and showReport turns to the result view. Without a context, planning and
 * writing happen directly on local folders. With one, they go through workspace services
 * asynchronously, and a run number in m_planRun lets late answers be recognised and dropped.
 */
#include "app/Views/Sheets/DesignExportSheet.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/SavePanel.h"
#include "core/Design/DesignArtboards.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/ProjectHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace mirovanti {

namespace {

using Format = DesignExport::Options::Format;

const char* const colourRole = "exportColour"; // a LabelLevel, or -1 for red

// Text colours follow the appearance: set again at every palette change.
void colour(QLabel* label, const QPalette& palette)
{
    // The role is stored on the label itself, so changeEvent can find it later and work out the
    // colour again from the new palette.
    const int role = label->property(colourRole).toInt();
    QPalette own = label->palette();
    own.setColor(QPalette::WindowText,
                 role < 0 ? systemColor(TintColor::red, palette) : labelColor(LabelLevel(role), palette));
    label->setPalette(own);
}

QLabel* textLabel(const QString& text, qreal size, LabelLevel level = LabelLevel::primary,
                  QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    label->setFont(systemFont(size, weight));
    label->setProperty(colourRole, int(level));
    colour(label, label->palette());
    return label;
}

// textLabel has already stored and applied the primary level, so the role is replaced by -1 and
// the colour applied a second time.
QLabel* redLabel(const QString& text, qreal size, QFont::Weight weight = QFont::Normal)
{
    auto* label = textLabel(text, size, LabelLevel::primary, weight);
    label->setWordWrap(true);
    label->setProperty(colourRole, -1);
    colour(label, label->palette());
    return label;
}

// As tall as its rows, within the two heights.
void fitRows(QScrollArea* area, int minimum, int maximum)
{
    // Call this after the rows are in place, as it measures the content's size hint. With limits
    // of 60 and 160, content 40 high gives 60, 100 gives 100, and 400 gives 160 with the rest
    // reached by scrolling.
    area->setMinimumHeight(std::clamp(area->widget()->sizeHint().height(), minimum, maximum));
}

// A scrolling column of rows `spacing` apart, between the two heights.
QScrollArea* scrollingColumn(QVBoxLayout*& rows, int spacing, int minimum, int maximum)
{
    // The caller fills the column through `rows`, which is set here; the layout belongs to the
    // content widget and goes away with the scroll area.
    auto* content = new QWidget;
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    rows->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMinimumHeight(minimum);
    area->setMaximumHeight(maximum);
    return area;
}

// Empties a layout at once, nested rows included. For a nested layout the item is the layout
// itself, so its contents are cleared before the item is deleted. Widgets are deleted immediately,
// so this must not run from a signal of a widget inside the layout.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        if (QLayout* inner = item->layout())
            clear(inner);
        delete item;
    }
}

QString fileCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// Needs a non-null pointer, as rethrowing a null one is undefined. Anything not derived from
// std::exception has no text to offer and gets the fixed sentence.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("The export failed.");
    }
}

} // namespace

// Builds both pages of the stack up front: index 0 is the form and index 1 the result, and
// showReport relies on that order. A local sheet finds its pages and destination here; one with a
// context starts with neither and gets them from startPlanning.
DesignExportSheet::DesignExportSheet(QString root, QStringList linkedFolders, std::optional<WorkDesignContext> context,
                                     std::shared_ptr<ProjectHost> host, QWidget* parent)
    : QDialog(parent)
    , m_root(std::move(root))
    , m_linked(std::move(linkedFolders))
    , m_context(std::move(context))
    , m_host(std::move(host))
    , m_views(new QStackedWidget)
    , m_picker(new QComboBox)
    , m_format(new QButtonGroup(this))
    , m_theme(new QCheckBox(QStringLiteral("Theme tokens (theme.css, tokens.json, Tailwind config)")))
    , m_errorLine(redLabel({}, 11))
    , m_exportButton(new QPushButton)
    , m_summary(textLabel({}, 12))
{
    setWindowTitle(QStringLiteral("Export to Project"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // Ties the dialog to its layout's size hint, so it grows and shrinks with the file list and
    // cannot be resized by hand.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(textLabel(QStringLiteral("Export to Project"), 15, LabelLevel::primary, QFont::DemiBold));
    column->addWidget(m_views);

    auto* form = new QWidget;
    form->setFixedWidth(480);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(14);

    auto* destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(8);
    destinationRow->addWidget(textLabel(QStringLiteral("To"), 12, LabelLevel::secondary));
    m_picker->setFont(systemFont(12));
    m_picker->setAccessibleName(QStringLiteral("Destination"));
    // activated comes only from the person's choice, so refresh can refill the picker without
    // setting this off. The placeholder entry carries an empty path and therefore means no
    // destination.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString path = m_picker->itemData(index).toString();
        m_destination = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        refresh();
    });
    destinationRow->addWidget(m_picker, 1);
    // With a context the work root is the only destination, so there is nothing to choose.
    if (!m_context) {
        auto* chooseButton = new QPushButton(QStringLiteral("Choose…"));
        chooseButton->setAutoDefault(false);
        chooseButton->setFont(systemFont(12));
        connect(chooseButton, &QPushButton::clicked, this, &DesignExportSheet::choose);
        destinationRow->addWidget(chooseButton);
    }
    formColumn->addLayout(destinationRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(textLabel(QStringLiteral("Format"), 12, LabelLevel::secondary), 0, 0);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // Each button's id is its format's enum value; idClicked casts it back, and refresh finds the
    // button to check by the same number.
    for (const Format format : {Format::react, Format::html}) {
        auto* segment = new QPushButton(DesignExport::label(format));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setFont(systemFont(12));
        segment->setChecked(format == m_options.format);
        m_format->addButton(segment, int(format));
        segments->addWidget(segment);
    }
    segments->addStretch();
    connect(m_format, &QButtonGroup::idClicked, this, [this](int id) {
        DesignExport::Options changed = m_options;
        changed.format = Format(id);
        setOptions(changed);
    });
    grid->addLayout(segments, 0, 1);
    auto* spacer = new QWidget;
    spacer->setFixedSize(1, 1);
    grid->addWidget(spacer, 1, 0);
    m_theme->setFont(systemFont(12));
    m_theme->setChecked(m_options.includeTheme);
    // toggled also fires when refresh sets the box. By then m_options already holds the same
    // value, so setOptions returns early and the two do not loop.
    connect(m_theme, &QCheckBox::toggled, this, [this](bool on) {
        DesignExport::Options changed = m_options;
        changed.includeTheme = on;
        setOptions(changed);
    });
    grid->addWidget(m_theme, 1, 1);
    grid->setColumnStretch(1, 1);
    formColumn->addLayout(grid);

    auto* pagesBlock = new QVBoxLayout;
    pagesBlock->setSpacing(4);
    pagesBlock->addWidget(textLabel(QStringLiteral("Pages"), 12, LabelLevel::secondary));
    pagesBlock->addWidget(scrollingColumn(m_pages, 3, 0, 110));
    formColumn->addLayout(pagesBlock);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    formColumn->addWidget(divider);

    m_files = new QVBoxLayout;
    m_files->setSpacing(4);
    formColumn->addLayout(m_files);
    m_errorLine->hide();
    formColumn->addWidget(m_errorLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Export is the button Return presses; the other buttons in the form give up autoDefault so
    // that focus on one of them does not take that over.
    m_exportButton->setDefault(true);
    connect(m_exportButton, &QPushButton::clicked, this, &DesignExportSheet::exportFiles);
    buttons->addWidget(cancel);
    buttons->addWidget(m_exportButton);
    formColumn->addLayout(buttons);
    m_views->addWidget(form);

    auto* done = new QWidget;
    done->setFixedWidth(480);
    auto* doneColumn = new QVBoxLayout(done);
    doneColumn->setContentsMargins(0, 0, 0, 0);
    doneColumn->setSpacing(14);
    m_summary->setWordWrap(true);
    doneColumn->addWidget(m_summary);
    m_doneList = scrollingColumn(m_doneRows, 2, 0, 200);
    doneColumn->addWidget(m_doneList);
    auto* doneButtons = new QHBoxLayout;
    doneButtons->addStretch();
    auto* revealButton = new QPushButton(QStringLiteral("Show in File Manager"));
    revealButton->setAutoDefault(false);
    connect(revealButton, &QPushButton::clicked, this, &DesignExportSheet::reveal);
    auto* doneButton = new QPushButton(QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("done"));
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    doneButtons->addWidget(revealButton);
    doneButtons->addWidget(doneButton);
    doneColumn->addLayout(doneButtons);
    // An ignored size keeps the hidden result page from counting in the stack's size, which would
    // otherwise stretch the form. showReport swaps the two policies.
    done->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_views->addWidget(done);

    // A local sheet starts with every page ticked and the first linked folder as destination. With
    // no linked folder the destination stays unset until one is chosen.
    if (!m_context) {
        m_artboards = DesignArtboards::list(m_root);
        m_options.pages = m_artboards;
        if (!m_linked.isEmpty())
            m_destination = m_linked.constFirst();
    }
    rebuildPages();
    refresh();
    if (m_context)
        startPlanning();
}

DesignExportSheet::~DesignExportSheet() = default;

void DesignExportSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // setPalette on a label sends the change to that label, not to the dialog, so recolouring does
    // not call this again. Labels without the property are left alone, since a missing value would
    // read as 0.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        for (QLabel* label : findChildren<QLabel*>())
            if (label->property(colourRole).isValid())
                colour(label, palette());
}

// The folders an export may go to, in the order the picker lists them; a local export also passes
// them to DesignExport::run. A chosen folder comes before the linked ones: /c chosen with /a and
// /b linked gives /c, /a, /b.
QStringList DesignExportSheet::allowed() const
{
    if (m_context)
        return {m_context->workRoot};
    QStringList folders;
    if (m_chosen)
        folders.append(*m_chosen);
    folders += m_linked;
    return folders;
}

// Has three outcomes, which refresh shows differently: no value when there is nothing to plan or
// no service answer yet, a text when planning failed, or the plan. A local plan is worked out anew
// at each call, while a service plan is the last one stored by startPlanning.
std::optional<DesignExportSheet::PlanResult> DesignExportSheet::plan() const
{
    if (m_context)
        return m_servicePlan;
    if (!m_destination)
        return std::nullopt;
    try {
        return DesignExport::plan(m_root, *m_destination, m_options);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

void DesignExportSheet::choose()
{
    const std::optional<QStringList> picked = FolderPanel::choose(
        {m_destination.value_or(QDir::homePath()), QStringLiteral("Choose"),
         QStringLiteral("Export the design into this folder. You confirm the file list before anything is written."),
         false});
    if (!picked || picked->isEmpty())
        return;
    const QString path = DesignProjectStore::standardized(picked->constFirst());
    // A linked folder is already in the list, so only an unlinked one takes the extra place. An
    // earlier chosen folder stays on offer when a linked one is picked next.
    if (!m_linked.contains(path))
        m_chosen = path;
    m_destination = path;
    refresh();
}

// Ticking a page rebuilds the list in artboard order, not click order: with artboards A, B, C and
// only C selected, ticking A gives A, C. Removing the page first means it cannot appear twice.
void DesignExportSheet::togglePage(const QString& artboard, bool on)
{
    DesignExport::Options changed = m_options;
    changed.pages.removeAll(artboard);
    if (on) {
        QStringList ordered;
        for (const QString& candidate : m_artboards)
            if (candidate == artboard || changed.pages.contains(candidate))
                ordered.append(candidate);
        changed.pages = ordered;
    }
    setOptions(changed);
}

// The common way in for format, theme and page changes. The equality test ends the signals refresh
// causes and avoids needless planning; with a context, a real change also starts a new run.
void DesignExportSheet::setOptions(const DesignExport::Options& options)
{
    if (options == m_options)
        return;
    m_options = options;
    refresh();
    if (m_context)
        startPlanning();
}

// Makes a new set of services at each call. This may throw, so both callers make the call inside a
// try block.
std::unique_ptr<DesignWorkspaceServices> DesignExportSheet::services() const
{
    return DesignWorkspaceServiceFactory::services(m_host);
}

// Asks the services for the presentation, then for the export plan, and stores the result in
// m_servicePlan. Dropping the old plan first and refreshing leaves no shown plan, so Export is
// disabled until an answer arrives.
void DesignExportSheet::startPlanning()
{
    // Counted before the guard below, so whatever run was under way is superseded at once. Each
    // continuation compares its own number with the latest.
    const int run = ++m_planRun;
    if (!m_context || !m_host)
        return;
    m_servicePlan.reset();
    refresh();
    // Stands for every failure of a run, whether thrown directly or delivered later. Storing the
    // text as the plan makes plan return a failure, so nothing can be exported from it.
    const auto failed = [this, run](const std::exception_ptr& error) {
        if (run != m_planRun)
            return;
        const QString text = errorText(error);
        m_error = text;
        m_servicePlan = text;
        refresh();
        Q_EMIT planned();
    };
    // Shared, so that the continuation can hold the services while the presentation is being
    // prepared.
    std::shared_ptr<DesignWorkspaceServices> made;
    try {
        made = services();
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    receivedBy(this, made->preparePresentation(*m_context))
        .then(this,
              [this, run, made, failed](const QString& presentation) {
                  // A newer run has begun in the meantime, so this answer is dropped without a
                  // signal; the newer run will report.
                  if (run != m_planRun)
                      return;
                  m_artboards = DesignArtboards::list(presentation);
                  m_destination = m_context->workRoot;
                  rebuildPages();
                  // Every page at first; from then on the person's ticks stand.
                  DesignExport::Options changed = m_options;
                  // The first run ticks every page, which usually changes the options, so
                  // setOptions starts run 2 and run 1 stops here. Run 2 finds the flag set and the
                  // options unchanged, and goes on to plan. If there are no artboards, the first
                  // run plans directly.
                  if (!std::exchange(m_pagesOffered, true))
                      changed.pages = m_artboards;
                  if (changed != m_options) {
                      setOptions(changed); // supersedes this run
                      return;
                  }
                  receivedBy(this, made->planExport(*m_context, m_options))
                      .then(this,
                            [this, run](const DesignExportPlan& result) {
                                if (run != m_planRun)
                                    return;
                                // The run number was checked again just above, because options may
                                // also change while the plan is being made.
                                m_servicePlan = result;
                                refresh();
                                Q_EMIT planned();
                            })
                      .onFailed(this, [failed](const std::exception_ptr& error) { failed(error); });
              })
        .onFailed(this, [failed](const std::exception_ptr& error) { failed(error); });
}

void DesignExportSheet::exportFiles()
{
    // The list as shown: a file that appeared since is skipped, not overwritten unseen.
    if (!m_shownPlan)
        return;
    // A copy, because refresh resets m_shownPlan and may run before the export is over.
    const DesignExportPlan shown = *m_shownPlan;
    if (!m_context) {
        try {
            showReport(DesignExport::run(shown, allowed()));
        } catch (const std::exception& error) {
            m_error = QString::fromUtf8(error.what());
            refresh();
        }
        return;
    }
    std::shared_ptr<DesignWorkspaceServices> made;
    try {
        // Thrown inside the try so that a missing host ends in the same error line as services
        // that cannot be made.
        if (!m_host)
            throw DesignWorkspaceServiceFactory::Failure::invalidContext();
        made = services();
    } catch (...) {
        m_error = errorText(std::current_exception());
        refresh();
        return;
    }
    // The continuation holds the services until the report arrives; the sheet stays on the form
    // until then. A failure also leaves it there, with the error shown and the list planned or
    // read again by refresh.
    receivedBy(this, made->exportPlan(*m_context, shown))
        .then(this, [this, made](const DesignExport::Report& written) { showReport(written); })
        .onFailed(this, [this](const std::exception_ptr& error) {
            m_error = errorText(error);
            refresh();
        });
}

// Fills the result page and turns to it. Three written files and one skipped give "Wrote 3 files;
// skipped 1 that appeared since the list was shown."; one written and none skipped give "Wrote 1
// file."
void DesignExportSheet::showReport(const DesignExport::Report& report)
{
    m_report = report;
    m_error.reset();
    QString summary = QStringLiteral("Wrote ") + fileCount(report.written.size());
    summary += report.skipped.isEmpty()
        ? QStringLiteral(".")
        : QStringLiteral("; skipped %1 that appeared since the list was shown.").arg(report.skipped.size());
    m_summary->setText(summary);
    clear(m_doneRows);
    for (const QString& path : report.written) {
        auto* row = textLabel(path, 11);
        row->setFont(monospacedFont(11));
        m_doneRows->addWidget(row);
    }
    for (const QString& path : report.skipped) {
        auto* row = textLabel(QStringLiteral("skipped ") + path, 11, LabelLevel::secondary);
        row->setFont(monospacedFont(11));
        m_doneRows->addWidget(row);
    }
    fitRows(m_doneList, 0, 200);
    // The pages trade places: the form stops counting in the stack's size and the result starts
    // to. This has to come before the layout is activated below, which measures them.
    m_views->widget(0)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_views->widget(1)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_views->setCurrentIndex(1);
    // The sheet's own layout sizes the done view; resizing the stack alone
    // left it narrower than its page, which cut the buttons off.
    layout()->invalidate();
    layout()->activate();
    // Return now belongs to Done, as the Export button is on the hidden page.
    findChild<QPushButton*>(QStringLiteral("done"))->setDefault(true);
    Diagnostics::note(QStringLiteral("designExport"), QStringLiteral("wrote %1").arg(report.written.size()));
    Q_EMIT exported();
}

// Opens the export folder inside the destination, or the destination itself when that folder does
// not exist.
void DesignExportSheet::reveal()
{
    if (!m_destination)
        return;
    const QString target = *m_destination + u'/' + DesignExport::folder;
    AppActions::revealInFileManager(QFileInfo::exists(target) ? target : *m_destination);
}

// Adds one box per artboard in the same order, which refresh relies on to match boxes to artboards
// by index. Call it whenever m_artboards changes. The boxes use clicked, so ticking them from code
// does not reach togglePage.
void DesignExportSheet::rebuildPages()
{
    clear(m_pages);
    for (const QString& artboard : m_artboards) {
        auto* box = new QCheckBox(DesignArtboards::name(artboard));
        box->setFont(systemFont(12));
        box->setChecked(m_options.pages.contains(artboard));
        connect(box, &QCheckBox::clicked, this, [this, artboard](bool on) { togglePage(artboard, on); });
        m_pages->addWidget(box);
    }
}

// Redraws the form from the current state and plans again, without starting a service run. Export
// is possible only for the plan stored here.
void DesignExportSheet::refresh()
{
    m_picker->clear();
    const QStringList folders = allowed();
    if (folders.isEmpty())
        m_picker->addItem(QStringLiteral("Choose a folder…"), QString());
    for (const QString& folder : folders) {
        m_picker->addItem(QFileInfo(folder).fileName(), folder);
        m_picker->setItemData(m_picker->count() - 1, folder, Qt::ToolTipRole);
    }
    // findData gives -1 for a folder that is not listed, which falls back to the first entry.
    if (m_destination)
        m_picker->setCurrentIndex(std::max(0, m_picker->findData(*m_destination)));

    // Only the ticks are updated, and the boxes stay. This can run inside a box's own clicked
    // signal through togglePage, and rebuilding would delete the box that is still sending it.
    for (int i = 0; i < m_pages->count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(m_pages->itemAt(i)->widget()))
            box->setChecked(i < m_artboards.size() && m_options.pages.contains(m_artboards[i]));
    m_format->button(int(m_options.format))->setChecked(true);
    m_theme->setChecked(m_options.includeTheme);

    clear(m_files);
    const std::optional<PlanResult> current = plan();
    // Cleared before the three cases, so a hint or a failure leaves exportFiles with nothing to
    // run and the count at 0.
    m_shownPlan.reset();
    qsizetype planned = 0;
    if (!current) {
        auto* hint = textLabel(QStringLiteral("Link a folder from the project menu, or choose one."), 11, LabelLevel::secondary);
        m_files->addWidget(hint);
    } else if (const auto* failure = std::get_if<QString>(&*current)) {
        m_files->addWidget(redLabel(*failure, 11));
    } else {
        const DesignExportPlan& shown = std::get<DesignExportPlan>(*current);
        m_shownPlan = shown;
        planned = qsizetype(shown.files.size());
        auto* heading = textLabel({}, 11, LabelLevel::secondary);
        // The elided text is measured with the heading's own font, so the label has to exist
        // before its text can be cut to the form's 480 pixels.
        heading->setText(heading->fontMetrics().elidedText(QStringLiteral("Files in ") + shown.destination,
                                                           Qt::ElideMiddle, 480));
        m_files->addWidget(heading);
        QVBoxLayout* rows = nullptr;
        QScrollArea* list = scrollingColumn(rows, 2, 60, 160);
        m_files->addWidget(list);
        if (shown.files.empty())
            rows->addWidget(textLabel(QStringLiteral("Nothing to export — pick at least one page or the theme."), 11,
                                      LabelLevel::secondary));
        for (const auto& item : shown.files) {
            auto* row = new QHBoxLayout;
            auto* path = textLabel(item.relative, 11);
            path->setFont(monospacedFont(11));
            row->addWidget(path);
            row->addStretch();
            const bool overwrite = item.action == DesignExportPlan::Item::Action::overwrite;
            row->addWidget(overwrite ? redLabel(QStringLiteral("overwrite"), 11, QFont::Medium)
                                     : textLabel(QStringLiteral("create"), 11, LabelLevel::secondary, QFont::Medium));
            rows->addLayout(row);
        }
        // Done after the rows are added, since the height follows from them.
        fitRows(list, 60, 160);
    }
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_exportButton->setText(QStringLiteral("Export ") + fileCount(planned));
    // An empty plan is still a valid plan, so the count decides here, not whether a plan exists.
    m_exportButton->setEnabled(planned > 0);
    // For the end-to-end driver: what the list plans and where its button is, once laid out.
    Diagnostics::note(QStringLiteral("designExport"), QStringLiteral("planned %1").arg(planned));
    QMetaObject::invokeMethod(
        this,
        [this] {
            // By the time this runs the result page may have replaced the form, and a hidden
            // button has no place worth noting.
            if (m_exportButton->isVisible())
                Diagnostics::notePlace(QStringLiteral("place.designExportButton"), *m_exportButton);
        },
        Qt::QueuedConnection);
}

// Saves the project under a name the person confirms, with "Design.zip" suggested when the name is
// empty. Cancelling the panel writes nothing, and the file manager opens only after the zip has
// succeeded.
void DesignExportActions::saveZip(const QString& root, const QString& name, QWidget* parent)
{
    const std::optional<QString> target = SavePanel::choose(
        {(name.isEmpty() ? QStringLiteral("Design") : name) + QStringLiteral(".zip"),
         QStringLiteral("The design project, without shots, search index and conversations."),
         QStringLiteral("Zip archives (*.zip)")});
    if (!target)
        return;
    try {
        DesignExport::zip(root, *target);
    } catch (const std::exception& error) {
        QMessageBox* alert = makeWarningAlert(QStringLiteral("Export as Zip failed"), QString::fromUtf8(error.what()), parent);
        // The alert deletes itself on closing, so it must not be touched after exec returns.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->exec();
        return;
    }
    AppActions::revealInFileManager(*target);
}

} // namespace mirovanti
