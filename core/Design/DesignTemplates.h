#pragma once

#include "core/Design/DesignDevice.h"
#include "core/Foundation/Error.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// A page template: a ready artboard ("page.tsx") beside its record ("template.json").
struct DesignTemplate {
    QString id;
    QString type;
    QString title;
    DesignDevice device;
};

// The page templates in the resource folder "DesignTemplates": one folder per
// page type, in it one folder per template.
namespace DesignTemplates {

class Failure : public Error {
public:
    using Error::Error;
    static Failure unknown(const QString& id);
};

// The template folder; none when the resources carry none. Tests point it elsewhere.
std::optional<QString>& directory();
// Every readable template, sorted by type, then id; broken records are skipped.
std::vector<DesignTemplate> all();
std::optional<DesignTemplate> templateFor(const QString& id);
// Copies the template's page into the design's artboards under the first
// free name made of its id (id, id-2, ...) and lists it in pages.json; answers
// the artboard path. An unknown id fails before anything is written.
QString apply(const QString& id, const QString& root);

} // namespace DesignTemplates
} // namespace mirovanti
