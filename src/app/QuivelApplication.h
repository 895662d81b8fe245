#pragma once

#include <QApplication>
#include <QTranslator>

// The application object: title, icon and Qt's own texts in the system language. Failures never reach
// it: each window reports them at its handlers' edge.
class QuivelApplication : public QApplication {
    Q_OBJECT
public:
    QuivelApplication(int &argc, char **argv);

private:
    QTranslator m_qtTexts;
};
