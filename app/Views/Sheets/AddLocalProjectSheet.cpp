/*
 * Builds the New Project card and the overlay that presents it, and turns a typed name and a
 * location into a folder, an optional git repository and a project in the store. A change to
 * either input goes through refresh, which redraws the card from the name field, m_location,
 * m_error and m_creating. create checks the inputs, locks the card and does the work in a later
 * event loop turn; the project is added only once the folder, and git if asked for, has succeeded.
 * Existing folders skip these steps. The card never hides itself but calls the m_close callback,
 * after everything else is done.
 */
#include "app/Views/Sheets/AddLocalProjectSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/ActionButton.h"
#include "app/Models/AddLocalProjectModel.h"
#include "app/System/AppActions.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SwitchButton.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mirovanti {

namespace {

constexpr int addProjectCardWidth = 520;

// A path on one line, cut in the middle, the whole of it in the tooltip.
class AddProjectPathLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The path is kept whole and cut only while painting, so a resize needs no new text. The
    // label's own text stays empty, which is why both size hints are worked out from m_path or
    // fixed numbers.
    void setPath(const QString& path)
    {
        m_path = path;
        setToolTip(path);
        update();
    }
    // A small minimum lets the layout squeeze the label below the width of its text; otherwise a
    // long path would force the card wider.
    QSize minimumSizeHint() const override { return { 40, fontMetrics().height() }; }
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_path), fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(
            rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_path, Qt::ElideMiddle, width()));
    }

private:
    QString m_path;
};

// Shows where the folder would go. With no name, an ellipsis takes its place: /home/me gives
// /home/me/…, while the root / gives /… without a doubled slash.
QString addProjectPreview(const QString& name, const QString& location)
{
    return name.isEmpty() ? (location.endsWith(u'/') ? location + u'…' : location + QStringLiteral("/…"))
                          : AddLocalProjectModel::folder(name, location);
}

} // namespace

// Builds every widget before the first refresh, which dereferences the preview, message, progress
// and button pointers. Nothing may set the name field's text earlier, as its textChanged handler
// calls refresh too.
AddLocalProjectSheet::AddLocalProjectSheet(
    ProjectStore& store, std::optional<QUuid> areaID, QString location, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_areaID(areaID)
    , m_location(std::move(location))
    , m_close(std::move(close))
{
    setFont(systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    column->addWidget(settingsLabel(QStringLiteral("New Project"), 15, QFont::DemiBold, false, this));

    auto* roads = new QHBoxLayout;
    roads->setSpacing(6);
    roads->addWidget(new SymbolView(QStringLiteral("folder.badge.plus"), 13, this));
    roads->addWidget(settingsLabel(QStringLiteral("Create new folder"), 13, QFont::DemiBold, false, this));
    roads->addStretch(1);
    m_openExisting = new ActionButton(QStringLiteral("Open existing folder…"), ActionButton::Size::regular, this);
    connect(m_openExisting, &QAbstractButton::clicked, this, &AddLocalProjectSheet::openExisting);
    roads->addWidget(m_openExisting);
    column->addLayout(roads);

    column->addWidget(new SettingsLine(Qt::Horizontal, 0.1, this));

    auto* form = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("My Project"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    // An error from a past attempt belongs to the old name, so typing drops it and message falls
    // back to the check of the inputs.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        m_error.reset();
        refresh();
    });
    form->addRow(QStringLiteral("Name"), m_name);
    auto* locationRow = new QHBoxLayout;
    auto* locationLabel = new AddProjectPathLabel(this);
    // Held as a plain QLabel because the path label's type is local to this source; refresh casts
    // it back, so no other kind of label may be stored here.
    m_locationLabel = locationLabel;
    auto* choose = new ActionButton(QStringLiteral("Choose…"), ActionButton::Size::regular, this);
    connect(choose, &QAbstractButton::clicked, this, &AddLocalProjectSheet::chooseLocation);
    locationRow->addWidget(m_locationLabel, 1);
    locationRow->addWidget(choose);
    form->addRow(QStringLiteral("Location"), locationRow);
    column->addLayout(form);

    m_preview = new QLabel(this);
    m_preview->setFont(monospacedFont(11));
    m_preview->setForegroundRole(QPalette::PlaceholderText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setWordWrap(true);
    column->addWidget(m_preview);

    // The message and its button share one widget, so refresh can hide both at once and the column
    // closes up.
    m_messageBlock = new QWidget(this);
    auto* messageColumn = new QVBoxLayout(m_messageBlock);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->setSpacing(6);
    m_message = settingsLabel({}, 12, QFont::Normal, true, m_messageBlock);
    m_message->setWordWrap(true);
    m_openInstead
        = new ActionButton(QStringLiteral("Open this folder instead"), ActionButton::Size::small, m_messageBlock);
    connect(m_openInstead, &QAbstractButton::clicked, this, &AddLocalProjectSheet::openThisFolderInstead);
    messageColumn->addWidget(m_message);
    messageColumn->addWidget(m_openInstead, 0, Qt::AlignLeft);
    column->addWidget(m_messageBlock);

    auto* gitRow = new QHBoxLayout;
    m_git = new SwitchButton(QStringLiteral("Initialize git repository"), this);
    m_git->setChecked(true);
    gitRow->addWidget(new QLabel(QStringLiteral("Initialize git repository"), this));
    gitRow->addStretch(1);
    gitRow->addWidget(m_git);
    column->addLayout(gitRow);

    auto* buttons = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes Qt draw a busy indicator, as the creation reports no measurable
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    buttons->addWidget(m_progress);
    buttons->addStretch(1);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_close(); });
    auto* create = new ActionButton(QStringLiteral("Create"), ActionButton::Size::regular, this);
    create->setAccent();
    m_create = create;
    connect(m_create, &QAbstractButton::clicked, this, &AddLocalProjectSheet::create);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // Escape cancels and Return creates, wherever the focus is in the card;
    // neither acts while the card is disabled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Closing now would take the card away before the result arrives. The Cancel button needs
        // no such test, because refresh disables it during a creation.
        if (!m_creating)
            m_close();
    });
    // Qt has separate key codes for the main Return key and the keypad's Enter. create repeats the
    // input check itself, so a shortcut does nothing while the Create button is disabled for a
    // problem.
    for (const int key : { int(Qt::Key_Return), int(Qt::Key_Enter) }) {
        auto* submit = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(submit, &QShortcut::activated, this, &AddLocalProjectSheet::create);
    }
    refresh();
}

QString AddLocalProjectSheet::name() const
{
    return m_name->text();
}

void AddLocalProjectSheet::setName(const QString& name)
{
    m_name->setText(name);
}

// Setting the same location again keeps an error that is on show; a different one makes that error
// stale, so it is cleared.
void AddLocalProjectSheet::setLocation(const QString& location)
{
    if (location == m_location)
        return;
    m_location = location;
    m_error.reset();
    refresh();
}

bool AddLocalProjectSheet::initializeGit() const
{
    return m_git->isChecked();
}

void AddLocalProjectSheet::setInitializeGit(bool on)
{
    m_git->setChecked(on);
}

// The outcome of the last attempt outranks the live check of name and location. With no error the
// text is the model's problem, or empty when there is none.
QString AddLocalProjectSheet::message() const
{
    if (m_error)
        return *m_error;
    return AddLocalProjectModel::problem(name(), m_location).value_or(QString());
}

// Derives the card's look from the inputs, m_error and m_creating, so a change to one of these
// must be followed by a call.
void AddLocalProjectSheet::refresh()
{
    static_cast<AddProjectPathLabel*>(m_locationLabel)->setPath(m_location);
    m_preview->setText(addProjectPreview(name(), m_location));
    const QString text = message();
    m_message->setText(text);
    m_messageBlock->setVisible(!text.isEmpty());
    const auto problem = AddLocalProjectModel::problem(name(), m_location);
    // Depends on the exact wording the model returns: changing that text there means changing it
    // here. When there is no problem the comparison is false and the button is hidden.
    m_openInstead->setVisible(problem == QStringLiteral("A folder with this name already exists"));
    m_create->setEnabled(!problem);
    // Widgets placed through nested layouts are still direct children of the card, so this reaches
    // the whole form. The progress bar is left out so that it is not greyed while it runs.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != m_progress)
            child->setEnabled(!m_creating);
    m_progress->setVisible(m_creating);
    // The loop has just enabled Create along with the rest, so a problem with the inputs has to
    // disable it again.
    if (!m_creating)
        m_create->setEnabled(!problem);
}

void AddLocalProjectSheet::chooseLocation()
{
    const auto chosen = FolderPanel::choose({ m_location, QStringLiteral("Choose"), {}, false });
    if (chosen && !chosen->isEmpty())
        setLocation(chosen->first());
}

void AddLocalProjectSheet::openExisting()
{
    if (AppActions::openExistingProjectFolder(m_store, m_areaID))
        m_close();
}

void AddLocalProjectSheet::openThisFolderInstead()
{
    const QString folder = AddLocalProjectModel::folder(name(), m_location);
    // The name may be taken by something other than a folder, such as a plain file, which is
    // reported instead of being added.
    if (!QFileInfo(folder).isDir()) {
        m_error = QStringLiteral("That path is not a folder");
        refresh();
        return;
    }
    m_store.addProject(folder, std::nullopt, m_areaID);
    m_close();
}

// m_creating is the lock: once set, another click or Return is a no-op until finishCreating clears
// it.
void AddLocalProjectSheet::create()
{
    if (m_creating || AddLocalProjectModel::problem(name(), m_location))
        return;
    // No folder is made for a project the store could never keep.
    if (const std::optional<QString> refusal = m_store.projectChangeRefusal()) {
        m_error = *refusal;
        refresh();
        return;
    }
    m_creating = true;
    m_error.reset();
    refresh();
    // Copied now, so the queued work uses what was submitted even if a setter is called before it
    // runs.
    const QString name = this->name();
    const QString location = m_location;
    const bool git = initializeGit();
    // The rest runs in a turn of its own, as the checks may have gone stale.
    QTimer::singleShot(0, this, [this, name, location, git] {
        if (const auto problem = AddLocalProjectModel::problem(name, location)) {
            finishCreating(problem);
            return;
        }
        const QString folder = AddLocalProjectModel::folder(name, location);
        // mkdir makes only the last path component and fails if the path exists, so a folder that
        // appears after the check is reported, not taken over. The process umask narrows the mode.
        // errno has to be read before another call can change it.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            finishCreating(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // The project is stored first, then the card unlocks and signals, and m_close comes last
        // because the card may not be needed after it.
        const auto added = [this, folder, name] {
            m_store.addProject(folder, name, m_areaID);
            finishCreating(std::nullopt);
            m_close();
        };
        if (!git) {
            added();
            return;
        }
        // An unsuccessful result and an exception end alike: the new folder stays on disk, no
        // project is added, and the card unlocks with this message.
        const auto gitFailed = [](const QString& why) {
            return QStringLiteral("The folder was created, but git init failed: %1. You can open the folder instead.")
                .arg(why);
        };
        receivedBy(this, LocalHost::shared()
            .git({ QStringLiteral("init"), QStringLiteral("--quiet") }, folder, {}))
            .then(this,
                [this, added, gitFailed](const HostGitResult& result) {
                    if (result.succeeded())
                        added();
                    else
                        finishCreating(gitFailed(result.err()));
                })
            .onFailed(this, [this, gitFailed](const std::exception& failure) {
                finishCreating(gitFailed(QString::fromUtf8(failure.what())));
            });
    });
}

// Ends every attempt that locked the card; an exit from the queued work that skipped it would
// leave the card disabled. The signal follows refresh, so listeners see the outcome already in
// message and the buttons.
void AddLocalProjectSheet::finishCreating(const std::optional<QString>& error)
{
    m_error = error;
    m_creating = false;
    refresh();
    Q_EMIT creationFinished();
}

void AddLocalProjectSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_name->setFocus();
    // Queued, so the button is noted after the current event has been handled and not in the
    // middle of it.
    QMetaObject::invokeMethod(this, &AddLocalProjectSheet::noteOpenExisting, Qt::QueuedConnection);
}

void AddLocalProjectSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QMetaObject::invokeMethod(this, &AddLocalProjectSheet::noteOpenExisting, Qt::QueuedConnection);
}

void AddLocalProjectSheet::noteOpenExisting()
{
    Diagnostics::noteControl(QStringLiteral("openExistingFolder"), m_openExisting);
}

void AddLocalProjectSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

// Describes the card to the base class as callbacks: whether it is presented, how to dismiss it,
// how to build it, its width, and what to focus and call it. They hold the store's address, so the
// store must outlive the overlay.
AddLocalProjectOverlay::AddLocalProjectOverlay(ProjectStore& store, QWidget* host)
    : SheetOverlay(store, host,
          {[store = &store] { return store->isPresentingAddLocalProject(); },
           [store = &store] { store->setPresentingAddLocalProject(false); },
           [store = &store](const std::function<void()>& close) -> QWidget* {
               // The area and default location are read when the card is built, not when the
               // overlay is, so they reflect the store at that moment.
               return new AddLocalProjectSheet(*store, store->addLocalProjectAreaID,
                   AddLocalProjectModel::defaultLocation(store->projects(), QDir::homePath()), close);
           },
           addProjectCardWidth,
           [](QWidget& sheet) {
               static_cast<AddLocalProjectSheet&>(sheet).nameField()->setFocus();
               return QStringLiteral("New Project");
           }})
{
}

} // namespace mirovanti
