/*
 * Folder choice goes through one replaceable function: choose calls whatever presenter holds at
 * that moment, which starts out as the modal dialog.
 */
#include "app/Widgets/FolderPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>

namespace mirovanti::FolderPanel {

namespace {

std::optional<QStringList> showFolderDialog(const Options& options)
{
    QFileDialog dialog(QApplication::activeWindow(), options.message, options.directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (options.multiple) {
        // The desktop's own chooser takes one folder only; ours takes several.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Directory mode gives the views single selection, so this has to follow setFileMode.
        for (auto* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    dialog.setLabelText(QFileDialog::Accept, options.prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles();
}

} // namespace

// Returned by reference, so assigning to the result replaces the chooser for later calls of
// choose.
Presenter& presenter()
{
    static Presenter current = showFolderDialog;
    return current;
}

std::optional<QStringList> choose(const Options& options)
{
    return presenter()(options);
}

} // namespace mirovanti::FolderPanel
