/*
 * Loads a project's brief into a plain-text editor, lets a reference folder be picked beside it,
 * and writes both back. The constructor lays out the widgets, locks the editor and calls read(),
 * whose answer fills the editor and unlocks it. The editor's read-only state therefore doubles as
 * the sign that the brief has not arrived, and save() checks it when done() closes the sheet.
 * Reads and writes are queued through BrisentaFiles::turns() with the project's path.
 * m_codebaseAnswers tells whether a choice made in the sheet has overtaken the read.
 */
#include "app/Views/Canvas/BrisentaBriefPanel.h"

#include "app/Brisenta/BrisentaBrief.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFileTurns.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Display text only: while it stands on the line, m_codebase is empty, and the empty value is what
// gets stored.
const QString noCodebase = QStringLiteral("None \u2014 the agent designs from the brief alone");

// The soft rounded ground the editor sits on.
class BriefWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Taken from the palette at each paint, so a theme change needs no stored colour to be
        // refreshed.
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Sets two roles because text widgets differ in which one they draw with: a QLabel uses
// WindowText, an editor Text. The change is made on a copy of the widget's palette, so its other
// colours stay.
void setBriefTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(systemFont(11));
    // Push buttons in a QDialog are auto-default by default, and a focused one would then take
    // Enter from "Done".
    button->setAutoDefault(false);
    return button;
}

} // namespace

BrisentaBriefPanel::BrisentaBriefPanel(const BrisentaProject& project, QWidget* parent)
    : QDialog(parent)
    , m_project(project)
{
    setWindowTitle(QStringLiteral("Project brief"));
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Project brief"), this);
    m_title->setFont(systemFont(14, QFont::DemiBold));
    header->addWidget(m_title);
    header->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    header->addWidget(m_done);
    column->addLayout(header);

    m_hint = new QLabel(QStringLiteral("The agent reads this before it designs anything."), this);
    m_hint->setFont(systemFont(11));
    column->addWidget(m_hint);

    auto* well = new BriefWell(this);
    well->setMinimumHeight(260);
    auto* wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(8, 8, 8, 8);
    m_editor = new QPlainTextEdit(well);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(monospacedFont(12));
    // The viewport's own fill and the Base colour must both be out of the way, or they would cover
    // the rounded well behind the text.
    m_editor->viewport()->setAutoFillBackground(false);
    QPalette clear = m_editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(clear);
    wellLayout->addWidget(m_editor);
    column->addWidget(well, 1);

    column->addWidget(new PanelDivider(1, this));

    auto* codebaseRow = new QHBoxLayout;
    codebaseRow->setSpacing(8);
    auto* codebaseText = new QVBoxLayout;
    codebaseText->setSpacing(2);
    m_codebaseCaption = new QLabel(QStringLiteral("Reference codebase"), this);
    m_codebaseCaption->setFont(systemFont(11.5, QFont::Medium));
    codebaseText->addWidget(m_codebaseCaption);
    // Elided at the left so that the end of a long path, the folder's own name, stays readable.
    m_codebaseLine = new CanvasElidedLabel(Qt::ElideLeft, this);
    m_codebaseLine->setFont(monospacedFont(10.5));
    codebaseText->addWidget(m_codebaseLine);
    codebaseRow->addLayout(codebaseText, 1);
    m_clear = smallButton(QStringLiteral("Clear"), this);
    codebaseRow->addWidget(m_clear);
    m_choose = smallButton(QStringLiteral("Choose\u2026"), this);
    codebaseRow->addWidget(m_choose);
    column->addLayout(codebaseRow);

    m_saved = new QLabel(QStringLiteral("Saved"), this);
    m_saved->setFont(systemFont(10.5));
    m_saved->hide();
    column->addWidget(m_saved);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("briefNotice"));
    m_notice->setFont(systemFont(11));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Placed by index because the notice is made last but belongs under the hint: the header is
    // item 0 and the hint item 1, so the notice goes in at 2, above the editor's well.
    column->insertWidget(column->indexOf(m_hint) + 1, m_notice);
    m_notice->hide();
    // m_codebase is still empty here, so the line shows the placeholder and "Clear" is hidden
    // until the read answers or a folder is chosen.
    showCodebase();
    // Nothing typed before the brief is in can be lost to it or written over it.
    m_editor->setReadOnly(true);
    read();

    // Closing writes the brief.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // change() makes the ticket of a read still under way outdated, so its late answer cannot
    // bring the cleared folder back. m_codebase is reset before storeCodebase(), which copies it.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_codebaseAnswers.change();
        m_codebase.reset();
        storeCodebase();
        showCodebase();
    });
    connect(m_choose, &QPushButton::clicked, this, &BrisentaBriefPanel::chooseCodebase);
    recolour();
}

namespace {

// Carries what one job read from the file thread to the panel, so the brief and the codebase
// arrive in a single answer.
struct BriefOnDisk {
    QString brief;
    // The brief is there but not text: the sheet starts empty and says so.
    bool unreadable = false;
    std::optional<QString> codebase;
};

} // namespace

void BrisentaBriefPanel::read()
{
    // The ticket is drawn before the job is queued, so a folder chosen at any moment while the job
    // waits or runs counts as newer.
    const NewestAnswer::Ticket ticket = m_codebaseAnswers.ask();
    // After the writes asked before it, as a sheet closed just now asked them.
    receivedBy(this, BrisentaFiles::turns().run(LocalHost::sharedHost(), m_project.path, [root = m_project.path](HostFiles& files) {
        BriefOnDisk found;
        try {
            // No brief gives an empty text and leaves unreadable false; a thrown Error is what
            // sets it. The two must stay apart, since save() writes freely in the first case and
            // sets the old file aside in the second.
            found.brief = BrisentaBrief::brief(root, files).value_or(QString());
        } catch (const Error&) {
            found.unreadable = true;
        }
        // Outside the try block above, so a brief that cannot be read does not keep the codebase
        // from being looked up.
        found.codebase = BrisentaBrief::codebase(root, files);
        return found;
    })).then(this, [this, ticket](const BriefOnDisk& found) {
        m_editor->setPlainText(found.brief);
        m_editor->setReadOnly(false);
        // A card opened meanwhile found no text entry and chose its default button.
        if (m_done->hasFocus())
            m_editor->setFocus(Qt::OtherFocusReason);
        // Connected after setPlainText(), which emits textChanged itself; connected earlier,
        // filling the editor would count as typing and let save() replace an unreadable brief
        // nobody touched.
        connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_typed = true; });
        m_unreadable = found.unreadable;
        m_notice->setVisible(m_unreadable);
        if (m_unreadable)
            m_notice->setText(
                QStringLiteral("The brief could not be read, so the sheet started empty. The file is left at "
                               "%1; if you type a new brief, the old file is kept beside it first.")
                    .arg(BrisentaFiles::docPath(m_project.path, BrisentaBrief::projectFile).value_or(QString())));
        // A codebase chosen or cleared meanwhile is newer than the file read.
        if (m_codebaseAnswers.isCurrent(ticket)) {
            m_codebase = found.codebase;
            showCodebase();
        }
        // Emitted last, so a receiver finds the text, the notice and the codebase line already in
        // place.
        Q_EMIT briefIn();
    });
}

// QDialog's accept() and reject() both call done(), so Escape writes the brief just as the "Done"
// button does.
void BrisentaBriefPanel::done(int result)
{
    // However the sheet closes.
    save();
    QDialog::done(result);
}

// In turn after the reads and writes asked before, off the window's thread: "Saved" shows once the brief is written.
void BrisentaBriefPanel::save()
{
    // Closed before the brief was in: the file stays as it is.
    if (m_editor->isReadOnly() || (m_unreadable && !m_typed))
        return;
    // Copied before the flag is cleared. With an unreadable brief and typed text, the first
    // closing sets the old file aside; a second one finds the flag false and writes directly.
    const bool setAside = m_unreadable;
    // Set aside by this write: a later one replaces the brief it wrote.
    m_unreadable = false;
    // The job holds its own copies of the path, the text and the flag, so it reads no widget or
    // member from another thread.
    const auto write = [root = m_project.path, text = m_editor->toPlainText(), setAside](HostFiles& files) {
        if (setAside) {
            if (const std::optional<QString> path = BrisentaFiles::docPath(root, BrisentaBrief::projectFile)) {
                // Moved within the project: a link in the brief's place is kept aside, one on the way refuses.
                HostFiles confined = files.below(root);
                // Turns the throwing move into the true or false that setAsideUnreadable() is
                // handed.
                const auto move = [&confined](const QString& from, const QString& to) {
                    try {
                        confined.move(from, to);
                        return true;
                    } catch (const Error&) {
                        return false;
                    }
                };
                // An empty result means the old file was not kept, so the job stops before the
                // write and returns false, which leaves "Saved" hidden.
                if (setAsideUnreadable(*path, QStringLiteral("the canvas project's brief"), move).isEmpty())
                    return false;
            }
        }
        BrisentaBrief::write(root, text, files);
        return true;
    };
    // The continuation takes the future rather than the bool, so it also runs when the write
    // threw, and the exception is dealt with here.
    receivedBy(this, BrisentaFiles::turns().run(LocalHost::sharedHost(), m_project.path, write)).then(this, [this](QFuture<bool> written) {
        try {
            if (awaitHostResult(written))
                m_saved->show();
        } catch (const std::exception&) {
            // The panel shows no errors; the text stays in the editor.
        }
    });
}

// In turn, as the brief is; the panel shows no errors.
void BrisentaBriefPanel::storeCodebase()
{
    // m_codebase is copied as it is now, so callers must set it first. An empty optional is passed
    // on as it is and stands for no codebase.
    BrisentaFiles::turns().run(LocalHost::sharedHost(), m_project.path, [root = m_project.path, codebase = m_codebase](HostFiles& files) {
        BrisentaBrief::setCodebase(root, codebase, files);
    });
}

void BrisentaBriefPanel::showCodebase()
{
    m_codebaseLine->setFullText(m_codebase.value_or(noCodebase));
    m_clear->setVisible(m_codebase.has_value());
}

void BrisentaBriefPanel::chooseCodebase()
{
    FolderPanel::Options options;
    // Starts at the current reference folder, or at the home folder if there is none.
    options.directory = m_codebase.value_or(QDir::homePath());
    options.prompt = QStringLiteral("Use as reference");
    const std::optional<QStringList> chosen = FolderPanel::choose(options);
    if (!chosen || chosen->isEmpty())
        return;
    // Reached only after a real choice: a cancelled chooser leaves the ticket current, so a read
    // still under way can fill the line.
    m_codebaseAnswers.change();
    m_codebase = chosen->first();
    storeCodebase();
    showCodebase();
}

// recolour() changes the palettes of child labels, which sends the event to them and not to this
// panel, so the call does not loop.
void BrisentaBriefPanel::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        recolour();
}

void BrisentaBriefPanel::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

void BrisentaBriefPanel::recolour()
{
    // The application's palette is the source, not the labels' own, which already hold the tinted
    // colours set here.
    const QPalette& base = QApplication::palette();
    setBriefTextColor(m_hint, labelColor(LabelLevel::secondary, base));
    setBriefTextColor(m_codebaseLine, labelColor(LabelLevel::tertiary, base));
    setBriefTextColor(m_saved, systemColor(TintColor::green, base));
    setBriefTextColor(m_notice, systemColor(TintColor::orange, base));
}

} // namespace mirovanti
