/*
 * Takes a pasted access token for one tool and hands it to the pane's model. The model holds the
 * text, the error and the tool being signed in, and the widgets mirror it: typing goes out through
 * setToken, and the model's changed signal comes back through refresh. Saving only calls the model
 * and does not close the dialog itself, while rejecting clears the model's token state first.
 */
#include "app/Views/ProjectSettings/ProjectCLITokenSignInSheet.h"

#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Views/ProjectSettings/ProjectCLISignInSheet.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The first pasted-token variable of the isolation: its help and address.
std::optional<CLITokenCapture::Pasted> cliPasteHelp(const ProjectCLIRecord& record)
{
    // Both the variable's value and the token's capture are variants, so get_if passes over other
    // kinds. Without a match the sheet shows no help text and no settings button.
    for (const CLIVariable& variable : record.isolation().variables)
        if (const auto* token = std::get_if<CLIVariable::Token>(&variable.value))
            if (const auto* pasted = std::get_if<CLITokenCapture::Pasted>(&token->capture.value))
                return *pasted;
    return std::nullopt;
}

QString cliRecordName(const ProjectCLIRecord& record)
{
    if (record.custom)
        return record.custom->name;
    if (const CLICatalogEntry* entry = CLICatalog::entry(record.id))
        return entry->name;
    return record.id;
}

} // namespace

// The sheet keeps its own record but only a reference to the model, which must outlive it.
ProjectCLITokenSignInSheet::ProjectCLITokenSignInSheet(ProjectSettingsCLIsModel& model, ProjectCLIRecord record,
                                                       QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_record(std::move(record))
{
    const QString name = cliRecordName(m_record);
    setWindowTitle(QStringLiteral("Sign in to ") + name);
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(14);
    column->addWidget(projectCLISignInHeader(m_record.id, name, model.project().name));

    auto* card = new SettingsCard;
    auto* body = new QWidget;
    auto* inside = new QVBoxLayout(body);
    inside->setContentsMargins(16, 14, 16, 14);
    inside->setSpacing(10);
    inside->addWidget(projectSettingsPlainLabel(QStringLiteral("Connect with an access token"), 13, QFont::Medium, false));
    if (const std::optional<CLITokenCapture::Pasted> help = cliPasteHelp(m_record)) {
        QLabel* text = projectSettingsPlainLabel(help->help, 12, QFont::Normal, true);
        text->setWordWrap(true);
        inside->addWidget(text);
        // QUrl calls a relative address such as "settings/tokens" valid though its scheme is
        // empty, hence the second test.
        if (help->url.isValid() && !help->url.scheme().isEmpty()) {
            auto* open = new ProjectSettingsPillButton(QStringLiteral("Open token settings"),
                                                       QStringLiteral("arrow.up.right"), Brand::accent);
            connect(open, &QAbstractButton::clicked, this, [url = help->url] { openProjectCLIAddress(url); });
            inside->addWidget(open, 0, Qt::AlignLeft);
        }
    }
    m_field = projectSettingsField(QStringLiteral("Paste token"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMinimumHeight(28);
    m_field->setText(model.token());
    // textEdited fires for the user's edits but not for setText, so refresh can fill the field
    // without writing back to the model.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setToken(text); });
    inside->addWidget(m_field);
    m_error = projectSettingsPlainLabel({}, 11.5, QFont::Normal, false);
    m_error->setStyleSheet(QStringLiteral("color: #dc3545;"));
    m_error->setWordWrap(true);
    inside->addWidget(m_error);
    card->addWidget(body);
    column->addWidget(card);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    connect(cancel, &QAbstractButton::clicked, this, &ProjectCLITokenSignInSheet::reject);
    buttons->addWidget(cancel);
    m_save = new ProjectSettingsPillButton(QStringLiteral("Save"), QString(), Brand::accent);
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(&model, &ProjectSettingsCLIsModel::changed, this, [this] { refresh(); });
    // Sets the first state of the field, the error and Save, so all three must exist by now.
    refresh();
    m_field->setFocus();
}

void ProjectCLITokenSignInSheet::refresh()
{
    // setText would send the cursor to the end, so equal text is left alone while the user edits
    // in the middle.
    if (m_field->text() != m_model.token())
        m_field->setText(m_model.token());
    // Three spaces trim to nothing and keep Save off; the trimming serves this test only, and the
    // model's text stays as typed.
    m_save->setEnabled(!m_model.token().trimmed().isEmpty());
    m_error->setText(m_model.error().value_or(QString()));
    m_error->setVisible(m_model.error().has_value());
}

void ProjectCLITokenSignInSheet::save()
{
    // Return also lands here without going through the button, so the enabled state is checked
    // again.
    if (m_save->isEnabled())
        m_model.saveToken();
}

void ProjectCLITokenSignInSheet::reject()
{
    // The model outlives the sheet, so the token must be dropped there and not just in the field.
    m_model.setToken(QString());
    m_model.setTokenCLI(std::nullopt);
    QDialog::reject();
}

void ProjectCLITokenSignInSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProjectCLITokenSignInSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
