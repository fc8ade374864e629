/*
 * Builds two groups, the shell path and the disk access state, and keeps each in step with its
 * source. The path lives in AppSettings: typing and the file dialog write there, and its changed
 * signal brings changes from elsewhere back into the field. The access state is cached in
 * m_hasFullDiskAccess, which the probe fills at construction and again at each show, and
 * showAccess turns it into symbol, texts and button. The probe and the chooser can both be handed
 * in; empty ones are replaced by defaults.
 */
#include "app/Views/Settings/ShellSettings.h"

#include "app/Diagnostics/DiskAccess.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Starts in /bin and lists hidden and system entries too, so a shell below a dot folder can be
// reached. exec blocks in its own event loop until the dialog closes; cancelling or an empty
// selection gives nullopt.
std::optional<QString> chooseShellFile(QWidget* parent)
{
    QFileDialog dialog(parent, QString(), QStringLiteral("/bin"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

// Members are initialised in the order the header declares them, so m_probe must stay declared
// above m_hasFullDiskAccess, whose initialiser calls it.
ShellSettings::ShellSettings(AccessProbe probe, ShellChooser chooser, QWidget* parent)
    : SettingsForm(parent)
    , m_probe(probe ? std::move(probe) : AccessProbe(&DiskAccess::hasFullDiskAccess))
    , m_chooser(chooser ? std::move(chooser) : ShellChooser(&chooseShellFile))
    , m_hasFullDiskAccess(m_probe())
{
    auto* shell = new SettingsGroup(QStringLiteral("Shell"));
    auto* pathRow = new QWidget;
    auto* pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(new QLabel(QStringLiteral("Shell path")));
    m_path = new QLineEdit(AppSettings::shared().shellPath());
    m_path->setAccessibleName(QStringLiteral("Shell"));
    m_path->setFont(monospacedFont(13));
    m_path->setPlaceholderText(AppSettings::defaultShell());
    // textEdited fires for typing but not for setText, so a path put in by the program is not
    // written back to the settings.
    connect(m_path, &QLineEdit::textEdited, this, [](const QString& path) { AppSettings::shared().setShellPath(path); });
    pathLayout->addWidget(m_path, 1);
    m_choose = new QPushButton(QStringLiteral("Choose…"));
    connect(m_choose, &QAbstractButton::clicked, this, &ShellSettings::pickShell);
    pathLayout->addWidget(m_choose);
    shell->addWidget(pathRow);
    shell->addWidget(settingsCaption(QStringLiteral("Leave empty to use $SHELL. Sessions start as login shells (-l).")));
    addSection(shell);

    auto* permissions = new SettingsGroup(QStringLiteral("Permissions"));
    auto* accessRow = new QWidget;
    auto* accessLayout = new QHBoxLayout(accessRow);
    accessLayout->setContentsMargins(0, 0, 0, 0);
    m_accessSymbol = new SymbolView(QString(), 18);
    accessLayout->addWidget(m_accessSymbol, 0, Qt::AlignVCenter);
    auto* accessText = new QVBoxLayout;
    accessText->setSpacing(2);
    m_accessTitle = settingsLabel(QString(), 12, QFont::Medium, false);
    m_accessDetail = settingsCaption(QString());
    accessText->addWidget(m_accessTitle);
    accessText->addWidget(m_accessDetail);
    accessLayout->addLayout(accessText, 1);
    m_openSettings = new QPushButton(QStringLiteral("Open Settings"));
    m_openSettings->setFont(systemFont(11));
    connect(m_openSettings, &QAbstractButton::clicked, this, [] {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")));
    });
    accessLayout->addWidget(m_openSettings, 0, Qt::AlignVCenter);
    permissions->addWidget(accessRow);
    addSection(permissions);
    // The button has its parent by now; setVisible(true) on a parentless widget would open it as a
    // window of its own.
    showAccess();

    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        // When the change came from typing, the field already holds the stored path. Skipping
        // setText then keeps the cursor in place, as setText would move it to the end.
        if (key == QLatin1String("shellPath") && m_path->text() != AppSettings::shared().shellPath())
            m_path->setText(AppSettings::shared().shellPath());
    });
}

void ShellSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Probed again because access may have been granted or withdrawn since the last time; a pane
    // left open keeps the old answer until it is next shown.
    m_hasFullDiskAccess = m_probe();
    showAccess();
}

void ShellSettings::showAccess()
{
    // Works from the cached answer and does not probe, so m_hasFullDiskAccess must be up to date
    // before the call.
    m_accessSymbol->setName(m_hasFullDiskAccess ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("exclamationmark.triangle.fill"));
    m_accessSymbol->setTint(m_hasFullDiskAccess ? QColor(0x34, 0xc7, 0x59) : QColor(0xff, 0x95, 0x00));
    m_accessTitle->setText(m_hasFullDiskAccess ? QStringLiteral("Full Disk Access granted")
                                               : QStringLiteral("Full Disk Access not granted"));
    m_accessDetail->setText(
        m_hasFullDiskAccess ? QStringLiteral("Sessions can read files anywhere, like any terminal.")
                            : QStringLiteral("Without it Linux blocks some folders for the terminal — add Mirovanti to the list."));
    m_openSettings->setVisible(!m_hasFullDiskAccess);
}

void ShellSettings::pickShell()
{
    if (const std::optional<QString> path = m_chooser(this)) {
        // setText emits no textEdited, so the path has to be stored explicitly. On cancel the
        // chooser gives none, and setting and field both stay as they were.
        AppSettings::shared().setShellPath(*path);
        m_path->setText(*path);
    }
}

} // namespace mirovanti
