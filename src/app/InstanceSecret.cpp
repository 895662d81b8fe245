#include "app/InstanceSecret.h"

#include "base/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <array>

namespace quivel::app {

namespace {

const QString secretName = QStringLiteral("instance.secret");
// 128 random bits, written as hexadecimal digits.
constexpr qsizetype secretSize = 32;

QByteArray readSecret(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray secret = file.readAll();
    return secret.size() == secretSize ? secret : QByteArray();
}

} // namespace

QByteArray instanceSecret(const QString &privateFolder)
{
    const QString path = QDir(privateFolder).filePath(secretName);
    if (QByteArray secret = readSecret(path); !secret.isEmpty())
        return secret;

    // Written whole under a temporary name, then renamed to its own name, which fails when the name
    // exists: a process starting beside this one either reads a whole secret or makes none, and both
    // end with the one that got there first.
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray made =
        QByteArray(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words))).toHex();
    QTemporaryFile temporary(QDir(privateFolder).filePath(secretName + QStringLiteral(".XXXXXX")));
    if (temporary.open() && temporary.write(made) == made.size() && temporary.flush()) {
        temporary.close();
        // A file of the name that is no secret (cut short by a power cut) would refuse every start.
        if (QFile::exists(path) && readSecret(path).isEmpty())
            QFile::remove(path);
        if (QFile::rename(temporary.fileName(), path))
            temporary.setAutoRemove(false);
    }
    if (QByteArray secret = readSecret(path); !secret.isEmpty())
        return secret;
    throw Failure(QCoreApplication::translate("Instance", "Unable to read or create %1: %2")
                      .arg(QDir::toNativeSeparators(path), temporary.errorString()));
}

} // namespace quivel::app
