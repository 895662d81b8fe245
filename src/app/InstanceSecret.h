#pragma once

#include <QByteArray>
#include <QString>

namespace quivel::app {

// A random value kept in a file of a folder only this user may write, made on the first call and the same
// on every later one, also when two processes make it at the same moment. Mixed into a name that every
// user of the machine shares (a Windows pipe name), it makes that name one another user cannot compute.
// Throws Failure when the file can be neither read nor made.
QByteArray instanceSecret(const QString &privateFolder);

} // namespace quivel::app
