#pragma once

#include <QApplication>

// The application object: title, icon, and Portuguese texts (ours and Qt's) whatever the system language.
// Failures never reach it: each window reports them at its handlers' edge.
class QuivelApplication : public QApplication {
    Q_OBJECT
public:
    QuivelApplication(int &argc, char **argv);
};
