#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// The system's folder chooser, replaceable so tests can answer it.
namespace FolderPanel {

struct Options {
    QString directory; // where it opens
    QString prompt; // the confirming button's text
    QString message;
    bool multiple = false;
};

using Presenter = std::function<std::optional<QStringList>(const Options&)>;

// Shows the chooser modally: the chosen folders in order, none when cancelled.
std::optional<QStringList> choose(const Options& options);
// What `choose` runs; the modal file dialog until replaced.
Presenter& presenter();

} // namespace FolderPanel
} // namespace mirovanti
