#pragma once

#include <QApplication>
#include <QTranslator>

// The application object: title, icon, Qt's own texts in the system language, and the one handler
// that shows a failure escaping an event handler and lets the application go on.
class QuivelApplication : public QApplication {
    Q_OBJECT
public:
    QuivelApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QTranslator m_qtTexts;
};
