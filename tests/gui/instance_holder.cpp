// Holds a profile as a running QUIVEL PR does, in a process of its own that the test can kill:
// instance_holder INI APPLICATION_NAME
// Says "held" on stdout once it holds the profile and listens, then answers later starts until it ends.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    // The test's own name: on Windows the lock's folder follows it, and it must be the test's.
    QCoreApplication::setApplicationName(args.at(2));
    quivel::app::SingleInstance instance(args.at(1));
    if (instance.claim() != quivel::app::SingleInstance::Role::First)
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
