#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mirovanti {

// The system's save-file chooser, replaceable so tests can answer it.
namespace SavePanel {

struct Options {
    QString suggestedName;
    QString message;
    QString filter; // "Zip archives (*.zip)"
};

using Presenter = std::function<std::optional<QString>(const Options&)>;

// Shows the chooser modally: the chosen file, none when cancelled.
std::optional<QString> choose(const Options& options);
// What `choose` runs; the modal file dialog until replaced.
Presenter& presenter();

} // namespace SavePanel
} // namespace mirovanti
