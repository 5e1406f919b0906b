/*
 * Assembles the settings page and keeps its two security sentences up to date. repasar writes the
 * lock sentence at once, then either redraws the encryption sentence or first asks the key store
 * whether a password is kept; udidMirado and cifradoMirado remember which iPhone that answer
 * belongs to and whether it still holds. Changes of the model and the lock arrive through a short
 * timer, while a change in the key store discards the answer and asks again. mirarContrasena
 * supplies the last fact, whether the computer account has a password.
 */
#include "ui/vistas/ajustes/PanelAjustes.h"

#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/ajustes/AvisoTelegram.h"
#include "ui/vistas/ajustes/CajaAjustes.h"
#include "ui/vistas/ajustes/IconoEnLaBarra.h"
#include "ui/vistas/ajustes/InterruptorAutomatico.h"
#include "ui/vistas/Rotulo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

PanelAjustes::PanelAjustes(Modelo &modelo, Cerradura &cerr, std::function<void(const QString &)> avisar,
                           QWidget *cajaCarpetaFotos, QWidget *padre)
    : QWidget(padre)
    , m(modelo)
    , cerradura(cerr)
    , cajaAutomatico(new InterruptorAutomatico(modelo, avisar))
    , cajaTelegram(new AvisoTelegram(modelo, avisar))
    , cajaIcono(new IconoEnLaBarra)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(20);
    // Optional: a null box leaves the page starting with the automatic backup.
    if (cajaCarpetaFotos)
        pila->addWidget(cajaCarpetaFotos);
    pila->addWidget(cajaAutomatico);
    pila->addWidget(cajaTelegram);
    pila->addWidget(cajaIcono);
    // This call creates the labels that repasar writes to, so it has to come before the first
    // repasar below.
    pila->addWidget(notaSeguridad());
    pila->addWidget(notaPrivacidad());
    pila->addStretch(1);

    pronto.setSingleShot(true);
    pronto.setInterval(150);
    connect(&pronto, &QTimer::timeout, this, &PanelAjustes::repasar);
    // A running timer absorbs repeated signals, so a burst leads to one repasar, 150 ms after the
    // first.
    auto pedir = [this] {
        if (!pronto.isActive())
            pronto.start();
    };
    connect(&m, &Modelo::cambiado, this, pedir);
    connect(&cerradura, &Cerradura::cambiado, this, pedir);
    connect(&Llavero::avisos(), &Llavero::Avisos::cambiado, this, [this] {
        // Without lowering this, repasar would see the same iPhone and keep showing the earlier
        // answer.
        cifradoMirado = false;
        repasar();
    });
    repasar();
    // Runs up to its first wait now; the answer comes from a worker.
    mirarContrasena();
}

QString PanelAjustes::textoCerraduraPara(const QString &metodo, double minutos, bool hayContrasena)
{
    if (!hayContrasena)
        return QStringLiteral("Tu cuenta del ordenador no tiene contraseña, así que la app se abre sin preguntar y no "
                              "pide ninguna antes de borrar: cada borrado solo lleva su propia pregunta.");
    // The conversion drops any fraction, so 2.5 minutes would read as 2.
    return QStringLiteral("La app se abre con ") + metodo + QStringLiteral(" y se cierra sola a los ")
           + Formato::concuerda(qint64(minutos), "%n minuto", "%n minutos")
           + QStringLiteral(" sin usarla. Cada borrado la vuelve a pedir, y también desinstalar apps, restaurar una "
                            "copia, apagar o reiniciar el iPhone y ver tus contraseñas guardadas.");
}

QCoro::Task<> PanelAjustes::mirarContrasena()
{
    // Taken before the wait, because the panel may be destroyed during it; after co_await, members
    // may be touched only once this has been tested.
    const QPointer<PanelAjustes> yo(this);
    const bool hay = co_await Cerradura::disponible();
    if (!yo)
        co_return;
    hayContrasena = hay;
    repasar();
}

QString PanelAjustes::textoCerradura() const
{
    return lineaCerradura->text();
}

QString PanelAjustes::textoCifrado() const
{
    return lineaCifrado->text();
}

QWidget *PanelAjustes::notaSeguridad()
{
    auto *caja = new CajaAjustes(8);
    caja->setObjectName(QStringLiteral("seguridad"));
    caja->anadir(Rotulo::parrafo(QStringLiteral("Seguridad"), Letra::boton()));
    lineaCerradura = Rotulo::parrafo(QString(), Letra::pequena(), Colores::textoSecundario());
    caja->anadir(lineaCerradura);

    // Icon and sentence are created without content; mostrarCifrado fills them once the key store
    // has answered.
    iconoCifrado = new QLabel;
    lineaCifrado = Rotulo::parrafo(QString(), Letra::pequena());
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    fila->addWidget(iconoCifrado, 0, Qt::AlignTop);
    fila->addWidget(lineaCifrado, 1);
    caja->anadir(fila);
    return caja;
}

QString PanelAjustes::textoPrivacidad()
{
    // The start-up look for a new version goes out with no question asked, so
    // the sentence cannot promise "sin internet".
    return QStringLiteral("Sin nube y sin cuentas. Lo único que sale de aquí es la consulta de si hay una versión "
                          "nueva, al abrir la app, y lo que tú pidas o envíes: la descarga de las listas de programas "
                          "espía cuando las actualizas, el aviso por Telegram cuando termina una copia, si lo enciendes, "
                          "y los mensajes que mandes desde Ayuda.");
}

QWidget *PanelAjustes::notaPrivacidad()
{
    auto *caja = new CajaAjustes(6);
    caja->setObjectName(QStringLiteral("privacidad"));
    caja->anadir(Rotulo::parrafo(QStringLiteral("Todo se queda en este ordenador"), Letra::boton()));
    caja->anadir(Rotulo::parrafo(textoPrivacidad(), Letra::pequena(), Colores::textoSecundario()));
    return caja;
}

void PanelAjustes::repasar()
{
    lineaCerradura->setText(textoCerraduraPara(cerradura.metodo(), Cerradura::minutosInactividad, hayContrasena));

    const QString udid = m.seleccionado() ? m.seleccionado()->id : QString();
    // With no iPhone there is no password to look for; the store answers
    // from what it knows at once, or a moment later from a worker.
    if (udid != udidMirado || !cifradoMirado) {
        // Recorded before asking, because the answer may come within the call and the callback
        // compares against it.
        udidMirado = udid;
        Llavero::hayClaveLuego(this, udid, [this, udid](bool hay) {
            // The selection moved on during the wait: an answer for the first iPhone must not be
            // shown under the second.
            if (udid != udidMirado)
                return;
            cifradoMirado = true;
            // With no iPhone the udid is empty and the result is false whatever the store says.
            claveGuardada = !udid.isEmpty() && hay;
            mostrarCifrado();
        });
        return;
    }
    // What the iPhone says of its encryption may have come since.
    mostrarCifrado();
}

QString PanelAjustes::textoCifradoPara(CifradoDeCopias cifrado)
{
    switch (cifrado) {
    case CifradoDeCopias::conClaveGuardada:
        return QStringLiteral("Las copias van cifradas. La contraseña está en el llavero del sistema.");
    case CifradoDeCopias::sinClaveGuardada:
        return QStringLiteral("Las copias van cifradas, pero tu contraseña no está en el llavero del sistema.");
    case CifradoDeCopias::sinSaber:
        return QStringLiteral("Todavía no sé si las copias van cifradas: el iPhone aún no me lo ha dicho.");
    case CifradoDeCopias::sinCifrar:
        // Leaves the switch for the final return, which also covers any value outside the four
        // cases.
        break;
    }
    return QStringLiteral("Las copias NO van cifradas: no incluyen el Llavero ni Salud.");
}

void PanelAjustes::mostrarCifrado()
{
    const CifradoDeCopias cifrado = cifradoDeCopias(m.cifraLasCopias(), claveGuardada, m.seleccionado().has_value());
    // Encrypted without a kept password is still worth a look: restoring a
    // backup, or scanning it, will ask for that password.
    simbolo = cifrado == CifradoDeCopias::sinCifrar ? QStringLiteral("lock.open")
              : cifrado == CifradoDeCopias::sinSaber ? QStringLiteral("questionmark.circle")
                                                     : QStringLiteral("lock.fill");
    // Green needs both encryption and a kept password, and the secondary text color means not
    // known yet. Orange covers the other two, so a closed lock can be orange: encrypted, but the
    // password is not kept.
    const QColor color = cifrado == CifradoDeCopias::conClaveGuardada ? Colores::verde()
                         : cifrado == CifradoDeCopias::sinSaber       ? Colores::textoSecundario()
                                                                      : Colores::naranja();
    lineaCifrado->setText(textoCifradoPara(cifrado));
    QPalette p = lineaCifrado->palette();
    p.setColor(QPalette::WindowText, color);
    lineaCifrado->setPalette(p);
    // The icon is as tall as one line of the text beside it, so with top alignment it sits level
    // with the first line when the sentence wraps.
    const int lado = QFontMetrics(Letra::pequena()).height();
    iconoCifrado->setPixmap(Simbolos::imagen(simbolo, color, lado));
}
