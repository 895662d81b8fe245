#include "QuivelApplication.h"
#include "StartUp.h"

int main(int argc, char **argv)
{
    // The application reads no command line: Qt is given the program name only.
    Q_UNUSED(argc);
    int argcQt = 1;
    QuivelApplication app(argcQt, argv);
    return quivel::app::runApplication();
}
