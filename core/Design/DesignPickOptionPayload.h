#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// One card of a design pick, as the server sends it and the app's bridge reads it.
struct DesignPickOptionPayload {
    QString id;
    QString label;
    std::optional<QString> note;
    std::optional<QString> image;

    // An http(s) address with a host, or an existing png, jpg, jpeg, gif or
    // webp file inside the root; none for anything else.
    static std::optional<QString> imageURL(const std::optional<QString>& image, const std::optional<QString>& root);
};

} // namespace mirovanti
