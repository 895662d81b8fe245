#pragma once

#include <QString>

namespace quivel {

// How long a text from outside (the service, the system) may be wherever it is shown, notified, recorded
// or printed: enough for any real message, never enough to freeze a window or flood a log.
inline constexpr qsizetype boundedTextLength = 300;

// text as one line of at most maxLength characters: line breaks and other control characters (escape
// sequences included) become blanks, and a longer text is cut with "…".
QString boundedLine(const QString &text, qsizetype maxLength = boundedTextLength);

// text cut to at most maxLength characters, with "…" where it was cut; nothing else changes.
QString cutToLength(const QString &text, qsizetype maxLength = boundedTextLength);

// text with each of its lines bounded as above, and at most maxLines of them: for messages that join
// several failures, one a line.
QString boundedLines(const QString &text, qsizetype maxLines = 10, qsizetype maxLength = boundedTextLength);

// text without the control characters a terminal would act on (escape sequences, carriage returns,
// backspaces); line breaks and tabs stay.
QString terminalSafe(const QString &text);

} // namespace quivel
