/*
 * Builds the home grid, keeps the backup tile's caption in step with what is known about
 * encryption, and puts up the password and free-space dialogs the model asks for. Tiles act on the
 * model, its task or the lock. Each change of the model goes to alCambiarElModelo, which asks for
 * a new look at the secret store and, on a visible page, has the presenter check its dialogs. The
 * answer to the look returns later through a callback that sets the caption and emits claveMirada.
 * Locking closes the dialogs, and unlocking resumes them if they were suspended.
 */
#include "ui/vistas/paginas/PanelResumen.h"

#include "core/CifradoDeCopias.h"
#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/paginas/ConfirmarLiberar.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

PanelResumen::PanelResumen(Modelo &m, Cerradura &cerradura, Avisar avisar, std::function<void()> verApps,
                           QSet<Hoja> hojas, HojaClave hojaClave, QWidget *padre)
    : QWidget(padre), m(m), cerradura(cerradura), avisar(std::move(avisar)), verApps(std::move(verApps)),
      hojas(std::move(hojas)), hojaClave(std::move(hojaClave)), presentador(new PresentadorHojas(this))
{
    // The tiles come first: mirarClave, called at the end, writes its result to copia, which
    // construir creates.
    construir();

    // The password sheet first, so that a free-space dialog raised meanwhile
    // opens over it rather than under it.
    if (this->hojaClave) {
        // The first function says whether the sheet is wanted, the second drops the request when
        // the sheet is dismissed, and the last builds the dialog. Without a hojaClave nothing is
        // registered, so the request stays untouched in the model.
        presentador->anadir({[this] { return this->m.pidiendoClave(); },
                             // Closed any other way than by its buttons: the request is dropped.
                             [this] {
                                 // The flag is already down when a button has answered, and then
                                 // the request must not be answered a second time with false.
                                 if (this->m.pidiendoClave())
                                     this->m.resolverClave(false);
                             },
                             {},
                             [this](QWidget *padre) -> QDialog * {
                                 auto *hoja = new QDialog(padre);
                                 hoja->setWindowTitle(QStringLiteral("Brezal"));
                                 auto *caja = new QVBoxLayout(hoja);
                                 caja->setContentsMargins(0, 0, 0, 0);
                                 // The callback may be kept longer than the page lives, so it goes
                                 // through a QPointer; the flag check drops an answer to a request
                                 // already settled.
                                 QWidget *contenido = this->hojaClave([yo = QPointer<PanelResumen>(this)](bool aceptada) {
                                     // The model closes the sheet by putting its flag back.
                                     if (yo && yo->m.pidiendoClave())
                                         yo->m.resolverClave(aceptada);
                                 });
                                 // A factory that yields no content leaves nothing to show, so the
                                 // empty dialog is deleted at once rather than left under its
                                 // parent.
                                 if (!contenido) {
                                     delete hoja;
                                     return nullptr;
                                 }
                                 caja->addWidget(contenido);
                                 return hoja;
                             }});
    }
    liberar = new ConfirmarLiberar(m, cerradura, this->avisar, &PanelResumen::mensajeLiberar, *presentador, this);

    connect(&m, &Modelo::cambiado, this, &PanelResumen::alCambiarElModelo);
    // Locking closes whatever the page has open; the same comes back on unlocking.
    connect(&cerradura, &Cerradura::cerrada, presentador, &PresentadorHojas::cerrarTodo);
    connect(&cerradura, &Cerradura::cambiado, this, [this] {
        if (this->cerradura.abierta() && presentador->suspendido())
            presentador->reanudar();
    });
    if (!cerradura.abierta())
        presentador->cerrarTodo();
    // The secret store can change without the model changing, so its own signal starts a look too.
    connect(&Llavero::avisos(), &Llavero::Avisos::cambiado, this, &PanelResumen::mirarClave);
    mirarClave();
}

PanelResumen::~PanelResumen()
{
    // Dialogs that go with the page must not put back the model's flags:
    // the next page that shows them raises them again.
    delete presentador;
}

void PanelResumen::construir()
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    auto *rejilla = new Rejilla(QStringLiteral("Lo que más se usa"));
    pila->addWidget(rejilla);

    rejilla->anadir(new BotonGrande(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("Copiar fotos y vídeos"),
                                    QStringLiteral("Solo trae lo que falte"), [this] {
                                        if (const auto &s = m.seleccionado())
                                            m.tarea().copiarFotosRapido(s->id, m.carpetaFotos());
                                    }));

    // A provisional caption until the first look returns: with an iPhone selected, nothing is
    // claimed about its encryption.
    copia = new BotonGrande(QStringLiteral("externaldrive.badge.timemachine"), QStringLiteral("Copia de seguridad"),
                            m.seleccionado() ? pieSinSaber() : pieSinCifrar(), [this] { m.pedirCopia(); });
    copia->setObjectName(QStringLiteral("copia"));
    rejilla->anadir(copia);

    auto *apps = new BotonGrande(QStringLiteral("square.grid.2x2"), QStringLiteral("Mis apps"),
                                 QStringLiteral("Ver, medir y desinstalar"), [this] {
                                     // The sheet is opened before the list is requested, and a
                                     // list already in the model is not loaded again.
                                     if (verApps)
                                         verApps();
                                     if (m.apps().isEmpty())
                                         m.cargarApps(false);
                                 });
    apps->setEnabled(hojas.contains(Hoja::apps) && verApps);
    rejilla->anadir(apps);

    rejilla->anadir(new BotonGrande(QStringLiteral("trash"), QStringLiteral("Liberar espacio"),
                                    QStringLiteral("Borra del iPhone lo ya copiado"),
                                    [this] { m.prepararLiberacion(avisar); }));

    rejilla->anadir(new BotonGrande(QStringLiteral("folder"), QStringLiteral("Abrir mi carpeta"),
                                    QStringLiteral("Ver todo lo guardado"), [this] { m.abrirEnFinder(m.carpetaBase()); }));

    auto *informe = new BotonGrande(QStringLiteral("checklist"), QStringLiteral("Cómo está todo"),
                                    QStringLiteral("Copia, fotos, espacio y batería"), [this] {
                                        m.informeDelMes([modelo = QPointer<Modelo>(&m)](const Informe &i) {
                                            if (modelo)
                                                modelo->ponerInforme(i);
                                        });
                                    });
    informe->setEnabled(hojas.contains(Hoja::informe));
    rejilla->anadir(informe);

    rejilla->anadir(new BotonGrande(QStringLiteral("lock"), QStringLiteral("Bloquear"),
                                    QStringLiteral("Cerrar hasta la próxima"), [this] { cerradura.cerrarAhora(); }));
}

void PanelResumen::alCambiarElModelo()
{
    mirarClave();
    // Dialogs open over the page only once it is on screen.
    if (isVisible())
        presentador->repasar();
}

void PanelResumen::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    presentador->repasar();
}

// Keeps at most one look under way. Three changes during a look, for example, leave otraVez true
// just once; when the answer arrives it is discarded and a single new look starts, for the iPhone
// selected by then.
void PanelResumen::mirarClave()
{
    // The secret store answers over D-Bus: never on the GUI thread. Looks
    // asked for while one is out are folded into one more.
    if (mirando) {
        otraVez = true;
        return;
    }
    mirando = true;
    const QString udid = m.seleccionado() ? m.seleccionado()->id : QString();
    Llavero::hayClaveLuego(
        this, udid,
        [this](bool hay) {
            // Cleared before the repeat: mirarClave would otherwise find mirando still true, note
            // another repeat and return without asking.
            mirando = false;
            if (otraVez) {
                otraVez = false;
                mirarClave();
                // The old answer may belong to an iPhone no longer selected, so it neither touches
                // the caption nor emits claveMirada.
                return;
            }
            // The iPhone says whether it encrypts; the kept password only
            // until it has said.
            const QString udid = m.seleccionado() ? m.seleccionado()->id : QString();
            // With no iPhone selected, udid is empty and a kept password does not count, whatever
            // hay says.
            const CifradoDeCopias cifrado = cifradoDeCopias(m.cifraLasCopias(), !udid.isEmpty() && hay, !udid.isEmpty());
            copia->setPie(cifrado == CifradoDeCopias::sinCifrar  ? pieSinCifrar()
                          : cifrado == CifradoDeCopias::sinSaber ? pieSinSaber()
                                                                 : pieCifrada());
            // mirando is already false here, so a listener that asks mirandoClave sees the look as
            // finished.
            Q_EMIT claveMirada();
        });
}

QString PanelResumen::mensajeLiberar(const PlanLiberar &plan)
{
    QString texto = Formato::seBorraran(plan.archivos) + QStringLiteral(" del iPhone y recuperarás ") + Formato::tamano(plan.bytes)
                    + QStringLiteral(".\n\nTodos están ya copiados en el ordenador, comprobados uno a uno por nombre y tamaño.");
    // The extra paragraph appears just when something stays behind; with sinCopiar at 0 the
    // message ends after the first two.
    if (plan.sinCopiar > 0)
        texto += QStringLiteral("\n\nOtros ") + QString::number(plan.sinCopiar)
                 + QStringLiteral(" se quedan en el iPhone porque NO están copiados.");
    return texto;
}
