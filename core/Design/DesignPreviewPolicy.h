#pragma once

#include <QByteArray>
#include <QString>

namespace mirovanti {

// The preview's "no network" as the engine enforces it: a Content-Security-Policy
// that lets a design page reach only the designrt scheme, data: and blob:, and
// the two addresses its profile answers from shipped copies (the Tailwind
// script, a Google Fonts stylesheet). Frames and workers the page makes from
// data: or blob: inherit it. Pure; any thread.
namespace DesignPreviewPolicy {

QString contentSecurityPolicy();
// The document with the policy in a <meta> first in its <head>, before any
// script or link can run or load; a document without a <head> gets one.
QByteArray withPolicy(const QByteArray& html);

} // namespace DesignPreviewPolicy
} // namespace mirovanti
