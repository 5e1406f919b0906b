/*
 * Runs the backups page: making a copy, looking at its data, opening its folder and giving it back
 * to the iPhone. The model's flags decide which dialog is up, and alCambiarElModelo brings the
 * notice strip, the password caption and the dialogs into line after each change. Restoring goes
 * through pedirRestaurar, the question, devolverLaCopia and the owner's confirmation before the
 * task starts. As that confirmation takes time, the selection and the task are checked again after
 * it.
 */
#include "ui/vistas/paginas/PanelCopias.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/TiraAviso.h"
#include "ui/vistas/paginas/VistaClaveCifrado.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 22;

} // namespace

PanelCopias::PanelCopias(Modelo &m, Cerradura &cerradura, std::function<void(const QString &)> avisar,
                         QWidget *padre)
    : QWidget(padre), m(m), cerradura(cerradura), avisar(std::move(avisar))
{
    pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(separacion);

    tira = new TiraAviso(QString());
    tira->setObjectName(QStringLiteral("avisoCopia"));
    pila->addWidget(tira);

    auto *rejilla = new Rejilla(QStringLiteral("Copia de seguridad"));
    // Inside the constructor the parameter m hides the member, so the lambdas reach the model
    // through this->m.
    hacerCopia = new BotonGrande(QStringLiteral("externaldrive.badge.plus"), QStringLiteral("Hacer la copia ahora"),
                                 pieSinClave(), [this] { this->m.pedirCopia(); });
    auto *misDatos = new BotonGrande(QStringLiteral("tray.and.arrow.down"), QStringLiteral("Ver mis datos"),
                                     QStringLiteral("Mensajes, WhatsApp, fotos, contactos\u2026 dentro de la app"),
                                     [this] { verMisDatos(); });
    auto *carpeta = new BotonGrande(QStringLiteral("folder.badge.gearshape"), QStringLiteral("Ver la copia por dentro"),
                                    QStringLiteral("Abrir la carpeta"),
                                    [this] { this->m.abrirEnFinder(this->m.carpetaCopias()); });
    auto *restaurar = new BotonGrande(QStringLiteral("arrow.uturn.backward.circle"),
                                      QStringLiteral("Devolver la copia al iPhone"),
                                      QStringLiteral("Solo si has perdido los datos"), true, [this] { pedirRestaurar(); });
    for (BotonGrande *b : {hacerCopia, misDatos, carpeta, restaurar})
        rejilla->anadir(b);
    pila->addWidget(rejilla);
    // The place right after the tiles, kept because ponerInterruptores is called later, when the
    // note and the stretch already follow.
    posicionInterruptores = pila->count();

    auto *nota = new QLabel(QStringLiteral("La copia de seguridad es lo único que te devuelve los mensajes y WhatsApp "
                                           "si pierdes el iPhone. Las fotos van por su lado."));
    nota->setTextFormat(Qt::PlainText);
    nota->setWordWrap(true);
    nota->setFont(Letra::pequena());
    QPalette p = nota->palette();
    p.setColor(QPalette::WindowText, Colores::textoSecundario());
    nota->setPalette(p);
    pila->addWidget(nota);
    pila->addStretch(1);

    presentador = new PresentadorHojas(this);
    // The sheets are registered before the first alCambiarElModelo, which asks the presenter to
    // look at them.
    prepararHojas();

    connect(&m, &Modelo::cambiado, this, &PanelCopias::alCambiarElModelo);
    // A change in the secret store does not alter the key built in alCambiarElModelo, so the mark
    // is dropped to force a new question.
    connect(&Llavero::avisos(), &Llavero::Avisos::cambiado, this, [this] {
        yaMirada = false;
        alCambiarElModelo();
    });
    // Locking closes the page's sheet and dialog as an answer of no: a typed
    // password does not wait in memory behind the lock screen.
    connect(&cerradura, &Cerradura::cerrada, this, [this] {
        // The password request is answered only if one is pending; the restore flag can be lowered
        // whatever its state.
        if (this->m.pidiendoClave())
            this->m.resolverClave(false);
        this->m.ponerConfirmandoRestaurar(false);
    });
    alCambiarElModelo();
}

PanelCopias::~PanelCopias() = default;

// Either widget may be null. The position moves on only after an insertion, so with the tiles
// ending at 2 both go to 2 and 3, and a lone alEnchufar goes to 2. They keep their order and stay
// above the note.
void PanelCopias::ponerInterruptores(QWidget *automatico, QWidget *alEnchufar)
{
    int k = posicionInterruptores;
    for (QWidget *w : {automatico, alEnchufar}) {
        if (w)
            pila->insertWidget(k++, w);
    }
}

void PanelCopias::verMisDatos()
{
    // Raised before the folder is looked at, so the sheet opens whether or not there is anything
    // to extract.
    m.ponerVerMisDatos(true);
    // Nothing extracted yet (or a folder that cannot be read): the data come
    // out of the backup while the sheet is already open.
    if (!QDir(m.carpetaDatos()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return;
    // The selected iPhone comes first; without one, the identifier is taken from the backup, so
    // the data can be seen with no iPhone connected. With neither, nothing is extracted.
    std::optional<QString> udid;
    if (const auto &d = m.seleccionado())
        udid = d->id;
    else
        udid = m.udidDeLaCopia();
    if (udid)
        m.tarea().sacarMisDatos(*udid, m.carpetaCopias(), m.carpetaDatos());
}

void PanelCopias::prepararHojas()
{
    // Each entry ties a flag of the model to a dialog: one function reads the flag, another gives
    // the answer of no, and the last builds the dialog for the parent it receives.
    numeroClave = presentador->anadir({[this] { return m.pidiendoClave(); },
                                       [this] { m.resolverClave(false); },
                                       {},
                                       [this](QWidget *padre) -> QDialog * {
                                           auto *hoja = new QDialog(padre);
                                           hoja->setWindowTitle(QStringLiteral("Brezal"));
                                           auto *caja = new QVBoxLayout(hoja);
                                           caja->setContentsMargins(0, 0, 0, 0);
                                           // Keeps the dialog at the size its content asks for,
                                           // following it if it grows or shrinks, and stops the
                                           // user from resizing it.
                                           caja->setSizeConstraint(QLayout::SetFixedSize);
                                           // The view's answer goes only to the model; nothing
                                           // here closes the dialog directly.
                                           caja->addWidget(new VistaClaveCifrado(
                                               m, [this](bool aceptada) { m.resolverClave(aceptada); }));
                                           return hoja;
                                       }});

    numeroRestaurar = presentador->anadir(
        {[this] { return m.confirmandoRestaurar(); },
         [this] { m.ponerConfirmandoRestaurar(false); },
         {},
         [this](QWidget *padre) -> QDialog * {
             Confirmacion::Textos textos;
             textos.titulo = QStringLiteral("¿Devolver la copia al iPhone?");
             textos.mensaje =
                 QStringLiteral("Esto SUSTITUYE lo que hay ahora en el iPhone por lo que había cuando se hizo la copia. "
                                "Lo que sea más nuevo que la copia se pierde.\n\n"
                                "El iPhone se reiniciará y tardará un buen rato. No desconectes el cable.\n\n"
                                "Solo tiene sentido si has perdido los datos o estás estrenando un iPhone.");
             textos.actuar = QStringLiteral("Devolver la copia");
             textos.rehusar = QStringLiteral("No hacer nada");
             QMessageBox *caja = Confirmacion::crear(padre, textos, [this] { devolverLaCopia(); });
             // The buttons are told apart by role, not by text or position, which may vary with
             // the platform's button order. The destructive one is the one that acts.
             for (QAbstractButton *b : caja->buttons()) {
                 const bool actua = caja->buttonRole(b) == QMessageBox::DestructiveRole;
                 b->setObjectName(actua ? QStringLiteral("devolver") : QStringLiteral("noHacerNada"));
             }
             return caja;
         }});
}

void PanelCopias::alCambiarElModelo()
{
    std::optional<QString> aviso = m.avisoCopia();
    // The page about backups says it is still looking where the header keeps quiet.
    if (!aviso && m.seleccionado() && m.estadoDeLaCopia().porLeer)
        aviso = Modelo::kMirandoLaCopia;
    // The strip is hidden rather than removed, so the tiles' position in the layout stays the
    // same.
    tira->setVisible(aviso.has_value());
    if (aviso)
        tira->setTexto(*aviso);

    // The secret store answers over D-Bus; it is asked again only when the
    // iPhone changes or a run that may have stored a password comes and goes.
    const QString udid = m.seleccionado() ? m.seleccionado()->id : QString();
    // The key joins the iPhone, whether a task runs and whether a password is being asked for. For
    // an iPhone "abc" it goes from "abc|0|0" to "abc|1|0" when a run starts and back when it ends,
    // so the store is asked at both moments, but not at the many changes in between that leave the
    // key alone.
    const QString clave = udid + QLatin1Char('|') + QString::number(m.tarea().enMarcha()) + QLatin1Char('|')
                          + QString::number(m.pidiendoClave());
    if (!yaMirada || clave != claveMirada) {
        yaMirada = true;
        // Noted before asking, so that further changes arriving before the answer do not ask
        // again, and so that the answer has a key to be compared with.
        claveMirada = clave;
        Llavero::hayClaveLuego(this, udid, [this, clave](bool hay) {
            // An answer for an iPhone or a moment that has passed says nothing now.
            if (clave == claveMirada)
                hacerCopia->setPie(hay ? pieConClave() : pieSinClave());
        });
    }
    // Runs on every change, even when the secret store is not asked, since the dialogs' flags may
    // have moved on their own.
    presentador->repasar();
}

// Checks that a restore makes sense now and only then raises the flag that brings up the question.
// Nothing is restored from here.
void PanelCopias::pedirRestaurar()
{
    if (m.tarea().enMarcha()) {
        if (avisar)
            avisar(textoOcupado());
        return;
    }
    // With nothing to give back, or nothing known, the question would only
    // lead nowhere.
    const Modelo::EstadoCopia copia = m.estadoDeLaCopia();
    if (!copia.dias) {
        if (avisar)
            avisar(copia.sinSaber ? textoSinSaber(*copia.sinSaber) : textoSinCopia());
        return;
    }
    m.ponerConfirmandoRestaurar(true);
}

void PanelCopias::devolverLaCopia()
{
    // The selection may have gone while the question was open.
    if (!m.seleccionado())
        return;
    // Runs up to the owner's answer now and carries on by itself.
    restaurarTrasConfirmar(m.seleccionado()->id);
}

// The identifier is taken by value so that the coroutine keeps its own copy while suspended; a
// reference could be left pointing at a selection that has changed.
QCoro::Task<> PanelCopias::restaurarTrasConfirmar(QString udid)
{
    // The page may be destroyed during the wait, so this pointer is tested before any member is
    // touched.
    const QPointer<PanelCopias> yo(this);
    const bool aprobada = co_await Cerradura::confirmar(motivoRestaurar());
    if (!yo || !aprobada)
        co_return;
    // Counts as use of the application only after a yes; a refusal has already returned.
    cerradura.marcarUso();
    // The backups folder is the selected iPhone's: when the selection moved
    // while the owner answered, it no longer holds the backup of `udid`.
    if (!m.seleccionado() || m.seleccionado()->id != udid) {
        if (avisar)
            avisar(textoOtroIPhone());
        co_return;
    }
    // pedirRestaurar made the same check, but a run may have started while the question or the
    // owner's prompt was open.
    if (m.tarea().enMarcha()) {
        if (avisar)
            avisar(textoOcupado());
        co_return;
    }
    // There is no further wait between the checks above and this call, so the folder and the
    // identifier still belong to the same iPhone.
    m.tarea().restaurarCopia(udid, m.carpetaCopias());
}
