#pragma once

#include <QString>

namespace quivel {

// The sentences both programs say, each written once. Like every text the companion prints they are
// English in the code and translated; the window program always shows their Portuguese.

// A sign-in the service refused: "Acesso não permitido a este usuário. Tente novamente."
QString accessRefusedText();

// No usable destination folder: "A Pasta não configurada ou não existe mais."
QString folderMissingText();

// A folder given for saving files that is not there: "A Pasta para salvar arquivos não foi encontrada."
QString folderNotFoundText();

// The station is silent: "Sem áudio de hoje no ar".
QString noAudioOfTodayText();

// What the playout system finds: "No ar: DORVENTILA.MP3 = manha.mp3 desde hoje às 06:00"; name empty when
// the saved file it was published from is no longer in the folder. since is already written out.
QString onAirText(const QString &name, const QString &since);

// "No ar: nada (DORVENTILA.MP3 não existe)".
QString nothingOnAirText();

// New audio saved that another program keeps off the air by holding DORVENTILA.MP3: "Áudio novo salvo,
// aguardando a liberação do DORVENTILA.MP3: tarde.mp3".
QString awaitingReleaseText(const QString &name);

} // namespace quivel
