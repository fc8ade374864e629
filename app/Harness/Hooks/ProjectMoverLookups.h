#pragma once

namespace mirovanti {

// Gives the project mover what lives above the host layer: the busy
// conversations of a project and the store whose record a move replaces.
void installProjectMoverLookups();

} // namespace mirovanti
