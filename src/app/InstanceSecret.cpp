#include "app/InstanceSecret.h"

#include "base/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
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

    // Written whole under a temporary name and then given its own (QSaveFile), so a reader never meets half
    // a secret, and a file cut short by a power cut is replaced. Two first starts at the same moment may
    // each write one; both read back what stands, and the later start of the two still finds its holder
    // through the lock.
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray made =
        QByteArray(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words))).toHex();
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(made) == made.size() && file.flush())
        file.commit();
    if (QByteArray secret = readSecret(path); !secret.isEmpty())
        return secret;
    throw Failure(QCoreApplication::translate("Instance", "Unable to read or create %1: %2")
                      .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace quivel::app
