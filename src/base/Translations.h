#pragma once

class QCoreApplication;
class QLocale;

namespace quivel {

// Installs the Brazilian Portuguese texts compiled into the executable: ours (":/i18n/quivel_pt_BR.qm")
// and Qt's own (":/i18n/qtbase_pt_BR.qm", the buttons of message boxes and dialogs, the command-line
// parser's texts). The translators belong to app. Returns false when either is missing from the
// executable, which then shows the English source texts.
bool installPortugueseTexts(QCoreApplication &app);

// Portuguese for a system whose language is Portuguese; English, the source texts, otherwise.
bool installTextsFor(QCoreApplication &app, const QLocale &system);

} // namespace quivel
