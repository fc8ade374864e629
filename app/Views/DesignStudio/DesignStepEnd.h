#pragma once

#include "core/Foundation/ReceivedFuture.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

// Runs `done` on the context's thread once the design step has ended: with
// the failure's sentence, or none on success. Nothing runs once the context is gone.
template <typename T>
void whenStepEnds(QFuture<T> step, QObject* context, std::function<void(std::optional<QString> failure)> done)
{
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    receivedBy(context, step).then(context, [shared](QFuture<T> ended) {
            try {
                ended.waitForFinished();
                (*shared)(std::nullopt);
            } catch (const std::exception& error) {
                (*shared)(QString::fromUtf8(error.what()));
            } catch (...) {
                (*shared)(QStringLiteral("The design operation failed."));
            }
        });
}

} // namespace mirovanti
