#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quivel {

// What a sign-in answer says. Every field is optional: a missing pair changes nothing.
struct SignInAnswer {
    std::optional<QString> nome, sobrenome, email, cidade;
    bool ativo = false; // the last "ativo" pair decides: exactly "S"
};

// Read with a SAX parser, so that a name given twice in one object counts every time, in order.
// Names compare exactly; strings as they are, true/false/null as their literal text, numbers as written,
// objects and arrays as empty text. Throw quivel::Failure with a readable message when the body is not
// what the service sends (not JSON, not an array, no first object).
SignInAnswer parseSignInAnswer(const QString &body);
// The "", "[" and "[]" bodies give an empty list without parsing.
QStringList parseAudioList(const QString &body);

} // namespace quivel
