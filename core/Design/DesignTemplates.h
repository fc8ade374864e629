#pragma once

#include "core/Design/DesignDevice.h"
#include "core/Foundation/Error.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// A page template: a ready artboard ("page.tsx") beside its record ("template.json").
struct DesignTemplate {
    QString id;
    QString type;
    QString title;
    DesignDevice device;
    QStringList sections;
    QString pattern; // the design-knowledge page it follows
    QString patternTitle;
    QStringList uses;
    QStringList motion;
    bool operator==(const DesignTemplate&) const = default;
};

// The page templates in the resource folder "DesignTemplates": one folder per
// page type, in it one folder per template named by the record's type and id.
namespace DesignTemplates {

class Failure : public Error {
public:
    using Error::Error;
    static Failure unknown(const QString& id);
    static Failure invalidName(const QString& name);
    static Failure exists(const QString& path);
};

// The template folder; none when the resources carry none. Tests point it elsewhere.
std::optional<QString>& directory();
// Every readable template, sorted by type, then id, read once per folder;
// broken records are skipped, and one lying in folders other than its type
// and id is logged.
std::vector<DesignTemplate> all();
// The distinct types, in the order of all().
QStringList types();
std::optional<DesignTemplate> templateFor(const QString& id);
// The text of the template's page; throws unknown or the read's error.
QString source(const QString& id);
// Letters, digits, "-" and "_", not first; at most 80 characters.
bool isValidName(const QString& name);
// Copies the template's page into the design's artboards, under `name` or
// else the first free name made of its id (id, id-2, ...), and lists it last
// in pages.json; answers the artboard path. Nothing is written before the
// checks pass; a pages.json that cannot be read is left as it is (the
// artboard stays written).
QString apply(const QString& id, const QString& root, const std::optional<QString>& name = std::nullopt,
              bool overwrite = false);

} // namespace DesignTemplates
} // namespace mirovanti
