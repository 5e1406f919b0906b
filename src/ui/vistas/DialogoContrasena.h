#pragma once

#include "ui/Cerradura.h"

#include <QDialog>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The application's own password prompt: it names what the password is asked
// for and takes the password of the account the application runs under. It
// never checks the password itself; the lock hands what was typed to the
// authenticator.
class DialogoContrasena : public QDialog
{
    Q_OBJECT
public:
    explicit DialogoContrasena(const QString &motivo, QWidget *padre = nullptr);
    ~DialogoContrasena() override;

    QString motivo() const;

    // Opens the prompt window-modal over `padre` (the active window when
    // none) and resumes with what was typed, or with none when the prompt was
    // cancelled, closed or destroyed with its window. The typed text is wiped
    // from the field as soon as it has been read.
    static QCoro::Task<std::optional<QString>> preguntar(QString motivo, QWidget *padre = nullptr);
    // What the window installs with `Cerradura::ponerPedirContrasena`: prompts
    // over `padre` while it lives, else over whichever window is active.
    static Cerradura::PedirContrasena pregunta(QWidget *padre = nullptr);

    static QString textoPara(const QString &motivo);
    static QString textoAceptar() { return QStringLiteral("Aceptar"); }

private:
    // Reads the field and empties it, undo history included.
    std::optional<QString> recoger(int resultado);

    QString razon;
    QLabel *texto;
    QLineEdit *campo;
    QPushButton *cancelar;
    QPushButton *aceptar;
};
