#pragma once

#include "core/Foundation/Error.h"
#include "app/Models/Project.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// The rules of a new local project's folder, shared by the add-project card
// and project creation from the phone.
namespace AddLocalProjectModel {

struct Problem : Error {
    explicit Problem(const QString& message)
        : Error(message)
    {
    }
};

// Where a new project's folder goes first: beside the newest local project,
// else "~/Developer" when it is a folder, else the home folder.
QString defaultLocation(const std::vector<Project>& projects, const QString& home);
// Why a name cannot be a folder name, if it cannot.
std::optional<QString> nameProblem(const QString& name);
// Why `name` cannot be created inside `location`, if it cannot.
std::optional<QString> problem(const QString& name, const QString& location);
// The folder the name makes inside the location.
QString folder(const QString& name, const QString& location);

} // namespace AddLocalProjectModel
} // namespace mirovanti
