#pragma once

#include "base/FormatSettings.h"
#include "gui/ConnectionDialog.h"

#include <QDialog>
#include <QLocale>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;
class QWidget;
class TFolderDialog;
class TUsuario;

// The destination folder, the daily time, whether the day change keeps the other day's audio on air and
// how the service is reached ("Conexão...": the proxy, the downloads' cap), edited and saved into the
// profile. Shows the signed-in subscriber read-only. Cancelling or closing leaves the profile untouched.
class TFrmConfiguracoes : public QDialog {
    Q_OBJECT
public:
    // Times are read and written with `format`; the main window passes the current regional settings.
    explicit TFrmConfiguracoes(TUsuario &profile,
                               const quivel::FormatSettings &format = quivel::FormatSettings::fromSystem(),
                               QWidget *parent = nullptr);

    QWidget *pnlFundo = nullptr;
    QWidget *pnlHeader = nullptr;
    QLabel *lblTitle = nullptr;
    QToolButton *btnFechar = nullptr;
    QWidget *pnlBody = nullptr;
    QLabel *lblEmail = nullptr;
    QLabel *lblNome = nullptr;
    QLabel *lblSobrenome = nullptr;
    QLabel *lblCidade = nullptr;
    QLabel *lblPasta = nullptr;
    QLabel *lblHora = nullptr;
    QLineEdit *edtEmail = nullptr;
    QLineEdit *edtNome = nullptr;
    QLineEdit *edtSobrenome = nullptr;
    QLineEdit *edtCidade = nullptr;
    QLineEdit *edtPasta = nullptr;
    QPushButton *btnBuscarPasta = nullptr;
    QTimeEdit *edtHora = nullptr;
    QCheckBox *chkManterAnterior = nullptr;
    QPushButton *btnConexao = nullptr;
    QPushButton *btnSalvar = nullptr;
    QPushButton *btnCancelar = nullptr;
    TFolderDialog *dlgPasta = nullptr;

public slots:
    // Fills the controls from the profile; throws quivel::Failure when not even "08:00" reads as a time.
    void FormShow();
    void btnBuscarPastaClick();
    void btnConexaoClick();
    void btnSalvarClick();
    void btnCancelarClick();
    void btnFecharClick();

signals:
    // The connection dialog "Conexão..." opened, from its own event loop: tests drive it from here.
    void connectionDialogShown(quivel::ui::ConnectionDialog *dialog);

protected:
    void showEvent(QShowEvent *event) override;
    // Enter and Esc close nothing: the window has no default and no cancel button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();

    TUsuario &m_profile;
    quivel::FormatSettings m_format;
    int m_seconds = 0; // the seconds of the time FormShow gave the picker, which shows none
    // What the connection dialog chose, saved with the rest by Salvar; FormShow takes it from the profile.
    quivel::ui::ConnectionSettings m_connection;
};
