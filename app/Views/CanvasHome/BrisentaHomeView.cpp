/*
 * Builds the home page of canvas projects and turns its clicks into changes to the project list or
 * into a request to open a project. The constructor lays the page out once; after that showRecent
 * rebuilds the rows and the count whenever the projects report a change or a rename starts or
 * ends. Which row is being renamed, and the text typed so far, are kept in the view and not in the
 * row, so they outlive a rebuild. A new project goes through a sheet, and its folder must exist
 * before the project is added.
 */
#include "app/Views/CanvasHome/BrisentaHomeView.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/FourSquares.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/CanvasHome/BrisentaNewProjectSheet.h"
#include "app/Views/CanvasHome/BrisentaProjectRow.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/DialogCard.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/HoverButton.h"
#include "core/Foundation/BlankTrimming.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace mirovanti {

namespace {

// The canvas mark stroked in the accent on a lightly tinted tile.
class CanvasMarkTile : public QWidget {
public:
    explicit CanvasMarkTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Brand::accent, 0.14));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // The mark is 20 wide in a tile of 32, so 6 on each side centres it.
        painter.translate(6, 6);
        painter.setPen(QPen(Brand::accent, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(fourSquaresPath(QRectF(0, 0, 20, 20)));
    }
};

// A card's icon: the accent plus of "New project", or a symbol.
class CanvasCardIcon : public QWidget {
public:
    CanvasCardIcon(const QString& symbol, bool tinted, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_tinted(tinted)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        painter.setBrush(m_tinted ? withOpacity(Brand::accent, 0.16) : withOpacity(primary, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        painter.translate(6, 6);
        // An empty symbol stands for the plus. Past the shift of 6 there is a square of 16 left,
        // and both strokes run from 3 to 13, crossing at its middle, 8.
        if (m_symbol.isEmpty()) {
            painter.setPen(QPen(Brand::accent, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(8, 3), QPointF(8, 13));
            painter.drawLine(QPointF(3, 8), QPointF(13, 8));
            return;
        }
        const QColor tint = m_tinted ? Brand::accent : labelColor(LabelLevel::secondary, palette());
        painter.drawPixmap(QPointF(0, 0), symbolPixmap(m_symbol, tint, 16, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    bool m_tinted;
};

// The whole card is one button. Its labels are plain children that let mouse presses through to
// it; making their text selectable would stop clicks on them from reaching the card.
class CanvasActionCard : public HoverButton {
public:
    CanvasActionCard(const QString& title, const QString& subtitle, bool tinted, const QString& symbol, QWidget* parent)
        : HoverButton(parent)
    {
        // This text is not painted, because paintEvent draws only the ground; the heading label
        // below shows the title.
        setText(title);
        setAccessibleName(title);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(6);
        layout->addWidget(new CanvasCardIcon(symbol, tinted, this));
        auto* heading = new QLabel(title, this);
        heading->setFont(systemFont(12, QFont::Medium));
        auto* detail = new QLabel(subtitle, this);
        detail->setFont(systemFont(10));
        detail->setWordWrap(true);
        dimLabel(detail);
        layout->addWidget(heading);
        layout->addWidget(detail);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        painter.setPen(QPen(isHovering() ? Brand::accent : withOpacity(primary, 0.09), 1));
        painter.setBrush(withOpacity(primary, isHovering() ? 0.06 : 0.03));
        // The half-unit inset keeps the line of width 1 within the card, where the widget's edge
        // would otherwise cut off its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The empty list's note in an outlined box.
class CanvasEmptyBox : public QLabel {
public:
    explicit CanvasEmptyBox(QWidget* parent)
        : QLabel(QStringLiteral("No projects yet. Create one or open a folder to start designing."), parent)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setFont(systemFont(11));
        setContentsMargins(12, 16, 12, 16);
        dimLabel(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12), 1, Qt::DashLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The painter has to end before the base class paints, since QLabel opens its own and a
        // widget can have only one active at a time. The box is drawn first so that the text lies
        // over it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// The projects and the cloud are held by reference, so both must outlive the view. The compact
// form changes just the margins, 12 instead of 28, and the size of the title.
BrisentaHomeView::BrisentaHomeView(BrisentaProjects& projects, BrisentaCloud& cloud, bool compact, QWidget* parent)
    : QWidget(parent)
    , chooseFolder([](const QString& prompt) -> std::optional<QString> {
        // A cancelled chooser gives none, which is passed on as none. Otherwise the first path is
        // taken, which needs a list that isn't empty.
        const std::optional<QStringList> chosen = FolderPanel::choose({QString(), prompt, {}, false});
        return chosen ? std::optional(chosen->first()) : std::nullopt;
    })
    , m_projects(projects)
    , m_cloud(cloud)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int margin = compact ? 12 : 28;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new CanvasMarkTile(content));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Brisenta Design"), content);
    title->setFont(systemFont(compact ? 13 : 16, QFont::DemiBold));
    auto* subtitle = new QLabel(QStringLiteral("Your projects"), content);
    subtitle->setFont(systemFont(11));
    dimLabel(subtitle);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    auto* newProject = new CanvasActionCard(QStringLiteral("New project"), QStringLiteral("Name it, pick a location"), true,
                                            QString(), content);
    auto* openFolder = new CanvasActionCard(QStringLiteral("Open existing folder"),
                                            QStringLiteral("Use any folder as a project"), false,
                                            QStringLiteral("folder"), content);
    m_newProject = newProject;
    cards->addWidget(newProject, 1);
    cards->addWidget(openFolder, 1);
    column->addLayout(cards);
    connect(newProject, &QAbstractButton::clicked, this, &BrisentaHomeView::openNewProjectSheet);
    connect(openFolder, &QAbstractButton::clicked, this, &BrisentaHomeView::openExistingFolder);

    column->addWidget(joinRow());

    auto* caption = new QHBoxLayout;
    caption->setSpacing(4);
    caption->addWidget(canvasCaption(QStringLiteral("RECENT"), content));
    m_count = new QLabel(content);
    m_count->setFont(systemFont(10));
    dimLabel(m_count);
    caption->addWidget(m_count);
    caption->addStretch();
    column->addLayout(caption);
    // The notice is read once, while the page is built, so m_notice stays null for the life of the
    // view if there is none now.
    if (const std::optional<QString>& notice = m_projects.store().unreadableNotice()) {
        m_notice = new QLabel(*notice, content);
        // Without this the label would guess the format, and text that looks like markup would be
        // shown as rich text.
        m_notice->setTextFormat(Qt::PlainText);
        m_notice->setFont(systemFont(11));
        m_notice->setWordWrap(true);
        m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(m_notice);
    }
    // The rows have a layout of their own, so showRecent can empty it without touching the header,
    // the cards or the caption. The stretch after it keeps a short list at the top.
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    column->addLayout(m_list);
    column->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bareScrollArea(content, this));
    connect(&m_projects, &BrisentaProjects::changed, this, &BrisentaHomeView::showRecent);
    showRecent();
}

BrisentaHomeView::~BrisentaHomeView() = default;

// Puts two pages in one place: index 0 holds the button that offers to join, index 1 the field
// with its buttons. The indexes used below come from the order in which the pages are added to the
// stack.
QWidget* BrisentaHomeView::joinRow()
{
    auto* stack = new QStackedWidget;
    auto* closed = canvasTextButton(QStringLiteral("Join with invite"), CanvasTextTone::secondary, nullptr,
                                    QStringLiteral("person.badge.plus"));
    auto* closedPage = new QWidget;
    auto* closedLayout = new QHBoxLayout(closedPage);
    closedLayout->setContentsMargins(0, 0, 0, 0);
    closedLayout->addWidget(closed);
    closedLayout->addStretch();
    stack->addWidget(closedPage);

    auto* open = new QWidget;
    auto* openLayout = new QHBoxLayout(open);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->setSpacing(6);
    auto* field = new QLineEdit(open);
    field->setPlaceholderText(QStringLiteral("Paste invite link…"));
    field->setAccessibleName(QStringLiteral("Invite link"));
    auto* proceed = new ActionButton(QStringLiteral("Continue"), ActionButton::Size::small, open);
    proceed->setAccent();
    proceed->setEnabled(false);
    auto* cancel = canvasTextButton(QStringLiteral("Cancel"), CanvasTextTone::secondary, open);
    openLayout->addWidget(field, 1);
    openLayout->addWidget(proceed);
    openLayout->addWidget(cancel);
    stack->addWidget(open);
    stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(closed, &QAbstractButton::clicked, stack, [stack, field] {
        stack->setCurrentIndex(1);
        field->setFocus();
    });
    // Going back leaves the pasted text in the field, so it is still there when the page is opened
    // again.
    connect(cancel, &QAbstractButton::clicked, stack, [stack] { stack->setCurrentIndex(0); });
    // Blanks alone don't count: three spaces leave Continue disabled. The trimming is only for
    // this test, and the join gets the text as it was typed.
    connect(field, &QLineEdit::textChanged, proceed,
            [proceed](const QString& text) { proceed->setEnabled(!trimmedSpacesAndTabs(text).isEmpty()); });
    connect(proceed, &QAbstractButton::clicked, this, [this, stack, field] {
        // The text is copied before the field is cleared. Clearing also fires textChanged, which
        // disables Continue again for the next invitation.
        const QString invitation = field->text();
        field->clear();
        m_cloud.join(invitation);
        stack->setCurrentIndex(0);
    });
    return stack;
}

// Throws away all rows and builds them anew from the current projects, so no row has to be updated
// in place. It may be called again at any time.
void BrisentaHomeView::showRecent()
{
    // takeAt hands the item over to the caller, so the item is deleted here. Deleting it doesn't
    // delete its widget, which is dealt with separately.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // A row may be the sender of what rebuilds the list.
        if (QWidget* widget = item->widget()) {
            // The deletion waits for the event loop, so the old row is hidden now; otherwise it
            // would stay visible among the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<BrisentaProject>& projects = m_projects.projects();
    m_count->setText(QStringLiteral("· %1").arg(projects.size()));
    // Three projects give "RECENT · 3", followed by their names, all joined with bars into one
    // line of diagnostics.
    QStringList listed {QStringLiteral("RECENT ") + m_count->text()};
    for (const BrisentaProject& project : projects)
        listed.append(project.name);
    Diagnostics::note(QStringLiteral("canvasHome"), listed.join(QStringLiteral(" | ")));
    if (projects.isEmpty()) {
        // The box needs no parent here: the layout gives it to the page's content widget, as it
        // does with the rows below.
        m_list->addWidget(new CanvasEmptyBox(nullptr));
        return;
    }
    for (const BrisentaProject& project : projects) {
        // An unset optional equals no string, so every project gets its plain row when no rename
        // is under way.
        if (m_editingID == project.id) {
            m_list->addWidget(renameRow(project));
            continue;
        }
        auto* row = new BrisentaProjectRow(project);
        // The project is captured by value, because the click comes long after the loop and the
        // list it refers to may have changed by then.
        connect(row, &QAbstractButton::clicked, this, [this, project] { Q_EMIT openRequested(project); });
        connect(row, &BrisentaProjectRow::renameRequested, this, [this, project] {
            // Both fields are set before the rebuild, which reads them to make the rename row.
            // Starting a rename on another row replaces them, so an earlier unsaved edit is
            // dropped.
            m_editName = project.name;
            m_editingID = project.id;
            showRecent();
        });
        const QString id = project.id;
        connect(row, &BrisentaProjectRow::removeRequested, this, [this, id] { m_projects.remove(id); });
        m_list->addWidget(row);
    }
}

// Builds the row that stands in for a project while it is renamed. The field starts from
// m_editName and not from the project's name, so a rebuild in the middle of typing keeps what was
// typed.
QWidget* BrisentaHomeView::renameRow(const BrisentaProject& project)
{
    // An outlined line in the accent, holding the live initials, the field
    // and its two buttons.
    class RenameFrame : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Brand::accent, 1));
            painter.setBrush(withOpacity(Brand::accent, 0.05));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
    };
    auto* frame = new RenameFrame;
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(6);
    auto* tile = new CanvasInitialsTile(28, frame);
    const QString name = project.name;
    // Everything is captured by value, as this runs after the method has returned. With the field
    // emptied, the tile goes back to the initials of the present name.
    const auto follow = [tile, name](const QString& typed) { tile->setInitials(canvasInitials(typed.isEmpty() ? name : typed)); };
    // Called once by hand, because the text passed to the field's constructor comes before any
    // connection to textChanged.
    follow(m_editName);
    auto* field = new QLineEdit(m_editName, frame);
    field->setAccessibleName(QStringLiteral("Project name"));
    auto* save = canvasTextButton(QStringLiteral("Save"), CanvasTextTone::accent, frame);
    auto* cancel = canvasTextButton(QStringLiteral("Cancel"), CanvasTextTone::secondary, frame);
    layout->addWidget(tile);
    layout->addWidget(field, 1);
    layout->addWidget(save);
    layout->addWidget(cancel);
    // Each keystroke is stored in the view, which is where a rebuild and the commit read it. The
    // frame is the context, so the connection ends with it.
    connect(field, &QLineEdit::textChanged, frame, [this, follow](const QString& typed) {
        m_editName = typed;
        follow(typed);
    });
    const QString id = project.id;
    // The edit is closed before the rename, so a rebuild set off by the rename already shows a
    // plain row. The call to showRecent then closes the edit even if the rename reports no change.
    const auto commit = [this, id] {
        const QString typed = m_editName;
        m_editingID.reset();
        m_projects.rename(id, typed);
        showRecent();
    };
    connect(field, &QLineEdit::returnPressed, this, commit);
    connect(save, &QAbstractButton::clicked, this, commit);
    // The typed text is left in m_editName but has no effect, since the next rename overwrites it
    // before a row reads it.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_editingID.reset();
        showRecent();
    });
    // At this point the row is not yet in the page, so the focus is asked for from the event loop,
    // after it has been added. With the field as receiver, the call is dropped if the field is
    // destroyed first.
    QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
    return frame;
}

void BrisentaHomeView::openNewProjectSheet()
{
    // Rejecting an earlier sheet emits finished, whose handler below clears m_sheet before the new
    // one is stored.
    if (m_sheet)
        m_sheet->reject();
    // Always blank: a fresh sheet each time.
    m_sheet = new BrisentaNewProjectSheet(chooseFolder, this);
    connect(m_sheet, &BrisentaNewProjectSheet::createRequested, this, &BrisentaHomeView::create);
    // The handler keeps its own pointer to the sheet and clears m_sheet only if it still means
    // that one, so an old sheet can't wipe out a newer. Deletion is put off because the sheet is
    // still emitting the signal.
    connect(m_sheet, &QDialog::finished, this, [this, sheet = m_sheet] {
        sheet->deleteLater();
        if (m_sheet == sheet)
            m_sheet = nullptr;
    });
    openAsCard(*m_sheet, *window());
}

void BrisentaHomeView::openExistingFolder()
{
    const std::optional<QString> path = chooseFolder(QStringLiteral("Open"));
    if (!path)
        return;
    // The folder is added to the list first, and the project that comes back is the one asked to
    // be opened.
    Q_EMIT openRequested(m_projects.add(*path));
}

void BrisentaHomeView::create()
{
    if (!m_sheet)
        return;
    // The path is copied out of the sheet, and stays valid after the sheet has closed. None means
    // the name or the location is lacking, and nothing happens.
    const std::optional<QString> folder = m_sheet->folder();
    if (!folder)
        return;
    // With an error code, a file system failure is reported here and not thrown. Missing parent
    // folders are made too, and a folder that already exists is no error, so it is taken as the
    // project's folder.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder->toStdString()), error);
    if (error) {
        // On failure the sheet stays open with its name and location, ready for another try, and
        // no project is added. The alert opens without blocking and deletes itself when closed.
        QMessageBox* alert = makeWarningAlert(QStringLiteral("Couldn't create the project"),
                                              QString::fromStdString(error.message()), m_sheet);
        addAlertButton(alert, QStringLiteral("OK"), QMessageBox::RejectRole, true);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
        return;
    }
    // The name must be read before accept, which emits finished and so sets m_sheet to null.
    const QString name = m_sheet->name();
    m_sheet->accept();
    Q_EMIT openRequested(m_projects.add(*folder, name));
}

} // namespace mirovanti
