#pragma once

class QWebEnginePage;

namespace mirovanti {

// Ends the process that renders `page`: a script that never returns cannot be
// stopped from inside its page, and the engine gives no way to stop it short
// of its process. Every page that process also rendered is ended with it, and
// each reports `renderProcessTerminated`. Answers whether a process was ended.
bool endPageRenderer(QWebEnginePage& page);

} // namespace mirovanti
