#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QSvgRenderer;
class QToolButton;
class TUsuario;

// Asks for the e-mail and password when the silent sign-in did not succeed. Every way of closing the
// window is a sign-in attempt; only the close button leaves without one, and it ends the application.
class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    // The attempts sign in `profile`; the start-up passes the application's profile.
    explicit TFrmLogin(TUsuario &profile, QWidget *parent = nullptr);
    ~TFrmLogin() override;

    // True once the close button asked to end the application; the start-up then stops.
    bool encerrarAplicacao() const { return m_endApplication; }

    // Every close request ends up here and becomes the sign-in attempt.
    void done(int r) override;
    void accept() override;
    // Escape is an attempt, never a cancel.
    void reject() override;

    QLabel *lblUsuario = nullptr;
    QLineEdit *EdUsuario = nullptr;
    QLabel *lblSenha = nullptr;
    QLineEdit *EdSenha = nullptr;
    QToolButton *btnEntrar = nullptr;
    QToolButton *SBFechar = nullptr;

public slots:
    void btnEntrarClick();
    void SBFecharClick();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EdUsuarioPropertiesChange();
    void EdSenhaPropertiesChange();
    void lblUsuarioClick();
    void lblSenhaClick();
    // The sign-in attempt: true when the window may end.
    bool FormClose();
    void requestClose();

    TUsuario &m_profile;
    QSvgRenderer *m_picture = nullptr; // the login picture; its alpha is the window's shape
    bool m_endApplication = false;
    bool m_attemptRunning = false;
};
