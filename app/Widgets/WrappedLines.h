#pragma once

class QPlainTextEdit;

namespace mirovanti {

// The lines a plain-text field's draft takes at the field's present width, wrapped lines counted. The
// field's own layout is lazy and lags an edit or a resize behind, so a field that grows with its draft
// counts here instead.
int wrappedLineCount(const QPlainTextEdit& field);

} // namespace mirovanti
