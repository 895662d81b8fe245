/*
 * Runs the four account test classes one after another in a single process. The exit status is the
 * sum of their qExec results, so any failed test gives a nonzero status.
 */
#include "IniFileTest.h"
#include "ProfileLocationTest.h"
#include "ProfileTest.h"
#include "RequestsTest.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        IniFileTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        ProfileTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        ProfileLocationTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        RequestsTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
