#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace quivel::ui {

// How the station reaches the service, as the profile keeps it (cfg.ini's Proxy, ProxyUsuario, ProxySenha
// and LimiteKbps): what the settings window holds until its Salvar.
struct ConnectionSettings {
    QString proxy; // empty or "sistema": the system's; "nenhum"; or host:port (see http::ProxyChoice)
    QString user;
    QString password;
    qint64 limitKbps = 0; // 0: no cap

    bool operator==(const ConnectionSettings &) const = default;
};

// "Conexão com o serviço": the proxy and the downloads' cap. OK puts what it shows into the settings it
// was given, once a proxy's address reads as host:port; Cancelar, the close button and Esc leave them as
// they were. It saves nothing: the settings window's Salvar does.
class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionDialog(ConnectionSettings &settings, QWidget *parent = nullptr);

    QWidget *pnlFundo = nullptr;
    QWidget *pnlHeader = nullptr;
    QLabel *lblTitle = nullptr;
    QToolButton *btnClose = nullptr;
    QWidget *pnlBody = nullptr;
    QLabel *lblProxy = nullptr;
    QRadioButton *optNoProxy = nullptr;
    QRadioButton *optSystemProxy = nullptr;
    QRadioButton *optThisProxy = nullptr;
    QLineEdit *edtProxy = nullptr;
    QLabel *lblUser = nullptr;
    QLineEdit *edtUser = nullptr;
    QLabel *lblPassword = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLabel *lblSpeed = nullptr;
    QCheckBox *chkLimit = nullptr;
    QSpinBox *spnLimit = nullptr;
    QLabel *lblKbps = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // The cap the spin box offers while there is none: a quarter of a 4 Mbit/s line.
    static constexpr int suggestedLimitKbps = 1000;

public slots:
    void btnOkClick();
    void btnCancelClick();

signals:
    // Emitted from the dialog's own event loop once it is shown, so that whoever drives it acts there.
    void shown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void fill();
    // Enables what the choices use: the address only for "Usar este proxy", the user name and password
    // for any proxy, the speed only while the cap is ticked.
    void follow();

    ConnectionSettings &m_settings;
};

} // namespace quivel::ui
