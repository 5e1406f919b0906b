#pragma once

#include "ui/vistas/PintarLogo.h"

#include <QPointer>
#include <QWidget>

class BotonPrincipal;
class Cerradura;
class IndicadorEspera;
class QLabel;

// What the window shows, filling it, while its lock is closed: how to get in,
// the button that starts a check (or the sign that one is under way), why the
// last check failed, and the promise that nothing leaves the computer. It keeps
// no state of its own: everything comes from the lock it observes. The window,
// not the screen, starts the first check when the screen comes into view.
class VistaBloqueo : public QWidget
{
    Q_OBJECT
public:
    explicit VistaBloqueo(Cerradura *cerradura, QWidget *padre = nullptr);

    // The window starts behind this screen: its logos are read and reduced
    // on a worker, for `escala` device pixels per logical one, while the
    // rest of the window is built, and its first paint takes them made.
    static void adelantarLogos(qreal escala);
    // The squares those logos are drawn in; the build reduces the logo for
    // them ahead (PintarLogo::guardarHechos).
    static QList<PintarLogo::Medida> medidasDeLogos();

    Cerradura *cerradura() const;

    static QString textoBoton() { return QStringLiteral("Desbloquear"); }
    // Not "sin internet": the look for a new version goes out at start.
    static QString textoPrivacidad()
    {
        return QStringLiteral("Todo se queda en este ordenador: sin nube y sin cuentas.");
    }
    // "Para entrar hace falta " followed by what unlocks and a full stop.
    static QString textoMetodo(const QString &metodo);

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void actualizar();
    void desbloquear();

    QPointer<Cerradura> observada;
    QLabel *metodo;
    BotonPrincipal *boton;
    IndicadorEspera *ocupado;
    QLabel *fallo;
};
