#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// Short titles of conversations, from three sources in this order: the title
// the engine stored for its session, one a small model generates from the
// first request, and the first line of that request. Every candidate passes
// one validation, and every request one cleaning that strips the wrappers the
// system puts around user text. Stateless; any thread.
namespace SessionTitle {

// What the naming model is told.
QString instruction();
// The request without the system's blocks, paths and wrapper lines; of a
// hand-off draft only what was last asked and said is left.
QString clean(const QString& text);
// The candidate when it is an acceptable title for the request: 3 to 6
// words, at most 100 characters, one line, nothing cleaning would change, in
// Georgian when the request mostly is.
std::optional<QString> generated(const std::optional<QString>& candidate, const std::optional<QString>& request);
// The first line of the cleaned request, at most 60 characters.
std::optional<QString> fallback(const QString& request);
// The naming prompt for a request.
QString prompt(const QString& request);
// The model that names conversations on an engine, from the ones it offers.
std::optional<QString> smallModel(HarnessProvider provider, const QStringList& available);
// The engine's own title of a session. Blocking (file and database reads):
// run it off the main thread.
std::optional<QString> native(HarnessProvider provider, const std::optional<QString>& transcript,
                              const std::optional<QString>& home, const std::optional<QString>& cliID,
                              const std::optional<QString>& request);
// The native title when acceptable, else the generated one (the generator is
// asked only then), else the request's fallback.
std::optional<QString> resolve(const QString& request, const std::optional<QString>& native,
                               const std::function<std::optional<QString>()>& generate);

} // namespace SessionTitle
} // namespace mirovanti
