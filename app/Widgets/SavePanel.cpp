/*
 * Sends each request for a save path through one shared function, by default a modal file dialog
 * starting in the home directory.
 */
#include "app/Widgets/SavePanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace mirovanti::SavePanel {

namespace {

std::optional<QString> showSaveDialog(const Options& options)
{
    QFileDialog dialog(QApplication::activeWindow(), options.message, QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(options.filter);
    dialog.selectFile(options.suggestedName);
    // Cancelling and accepting without a file both come back as no value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

Presenter& presenter()
{
    // Created on first use and returned by reference, so assigning to presenter() changes what
    // later choose calls run.
    static Presenter current = showSaveDialog;
    return current;
}

std::optional<QString> choose(const Options& options)
{
    return presenter()(options);
}

} // namespace mirovanti::SavePanel
