#pragma once

#include <QWidget>

#include <functional>

class BotonPrincipal;
class Modelo;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet where the person chooses the password with which the iPhone will
// encrypt its backups from then on. It only collects the password twice and
// says whether the person accepted: the two fields are the model's `clave`
// and `claveRepetida`, and the model switches encryption on and starts the
// backup. Shown while the model's `pidiendoClave` holds.
class VistaClaveCifrado : public QWidget
{
    Q_OBJECT
public:
    // `alCerrar` hears true when the person accepts and false when they
    // cancel, once; the host passes it on to `Modelo::resolverClave`.
    VistaClaveCifrado(Modelo &m, std::function<void(bool aceptada)> alCerrar, QWidget *padre = nullptr);
    ~VistaClaveCifrado() override;

    // Characters as a person counts them (an emoji with its modifiers or a
    // letter with its combining accent is one).
    static int caracteres(const QString &texto);
    // Equal as text: case and blanks count, and a precomposed letter equals
    // the same letter written with a combining accent.
    static bool iguales(const QString &a, const QString &b);
    // The whole rule of the accept button: at least six characters, typed the
    // same twice, and only characters the backup tool can take.
    static bool aceptable(const QString &clave, const QString &repetida);

    static constexpr int minimoCaracteres = 6;
    static constexpr int ancho = 560;

    static QString textoNoAdmisible();
    static QString textoAnterior();

private:
    void leerModelo();
    void repasar();
    void cerrar(bool aceptada);

    Modelo &m;
    std::function<void(bool)> alCerrar;
    bool resuelta = false;
    // Asks for the password set earlier elsewhere: one field, checked by the iPhone.
    bool anterior;

    QLineEdit *clave;
    QLineEdit *repetida;
    QLabel *noAdmisible;
    QPushButton *cancelar;
    BotonPrincipal *activar;
};
