// The page's commands that leave it: saving contacts to files and changing
// the desktop address book. Each blocking step runs on a worker.
#include "contacts/vistas/PanelContactos.h"

#include "core/Formato.h"
#include "backupdata/contacts/Contactos.h"
#include "contacts/CambiosAgenda.h"
#include "contacts/Contactos.h"
#include "contacts/vistas/FichaContacto.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "platform/Escritorio.h"
#include "platform/vistas/Elegidor.h"
#include "ui/vistas/Confirmacion.h"

#include <QMessageBox>
#include <QPointer>

namespace {

// Both save paths share this question, so the dialogs differ only in the file name they propose.
Elegidor::Pregunta preguntaGuardar(const QString &nombre)
{
    Elegidor::Pregunta p;
    p.mensaje = QStringLiteral("Guardar contactos");
    p.boton = QStringLiteral("Guardar");
    p.nombre = nombre;
    return p;
}

// A copy to the address book: whether the book answered, and its failure.
struct Escrito
{
    bool permiso = false;
    // Empty has two readings: the write went well, or it was never tried because permiso is false.
    // Readers must therefore look at permiso first.
    std::optional<QString> fallo;
};

} // namespace

void PanelContactos::exportar(bool csv)
{
    const QString nombre = csv ? QStringLiteral("Mis contactos.csv") : QStringLiteral("Mis contactos.vcf");
    // The file dialog answers later through a callback, and the panel may be gone by then. The
    // QPointer turns null in that case, and the callback stops before touching a member.
    QPointer<PanelContactos> yo(this);
    Elegidor::actual().guardar(this, preguntaGuardar(nombre), [yo, csv](std::optional<QString> ruta) {
        if (!yo || !ruta || ruta->isEmpty())
            return;
        // The whole store, whatever the search shows.
        const QList<Contacto> todos = yo->almacen->lista();
        const QString destino = *ruta;
        // The count goes up only once a path has been chosen, so a cancelled dialog leaves it
        // untouched. The result callback lowers it before looking at success, which keeps the two
        // balanced on failure too.
        ++yo->enCurso;
        SegundoPlano::correr(
            yo.data(),
            [todos, destino, csv] {
                return csv ? Extraccion::guardarContactosCSV(todos, destino) : Extraccion::guardarVCard(todos, destino);
            },
            [yo, destino, n = todos.size()](bool escrito) {
                --yo->enCurso;
                if (!escrito) {
                    yo->avisa(QStringLiteral("No se pudo guardar."));
                    return;
                }
                yo->avisa(Formato::concuerda(n, "Guardado %n contacto.", "Guardados %n contactos."));
                Escritorio::actual().mostrarEnCarpeta(destino);
            });
    });
}

void PanelContactos::guardarUno(const Contacto &c)
{
    // The display name comes from the backup: one file name, never a path.
    const QString nombre = Modelo::nombreDeCarpeta(c.comoSeLlama()) + QStringLiteral(".vcf");
    QPointer<PanelContactos> yo(this);
    Elegidor::actual().guardar(this, preguntaGuardar(nombre), [yo, c](std::optional<QString> ruta) {
        if (!yo || !ruta || ruta->isEmpty())
            return;
        const QString destino = *ruta;
        ++yo->enCurso;
        // The single contact is wrapped in a list of one, so it goes through the same vCard writer
        // as the full export. Success is shown by opening the folder, without the counting notice
        // that exportar gives.
        SegundoPlano::correr(
            yo.data(), [c, destino] { return Extraccion::guardarVCard({c}, destino); },
            [yo, destino](bool escrito) {
                --yo->enCurso;
                if (escrito)
                    Escritorio::actual().mostrarEnCarpeta(destino);
                else
                    yo->avisa(QStringLiteral("No se pudo guardar."));
            });
    });
}

void PanelContactos::copiarALaAgenda(const Contacto &c)
{
    ++enCurso;
    ficha->ponerEspera(QStringLiteral("Guardando a ") + c.comoSeLlama() + QStringLiteral(" en la agenda del ordenador…"));
    Q_EMIT cambiado();
    // Permission and write happen in one worker step. With permission refused, guardar is never
    // called and r.fallo stays empty, so the callback tests permiso before fallo; the other way
    // round, a refusal would be announced as a saved contact.
    SegundoPlano::correr(
        this,
        [c] {
            Escrito r;
            r.permiso = AgendaEscritorio::pedirPermiso();
            if (r.permiso)
                r.fallo = AgendaEscritorio::guardar(c.nombre, c.apellidos, c.empresa, c.telefonos, c.correos);
            return r;
        },
        [this, c](const Escrito &r) {
            --enCurso;
            ficha->ponerEspera({});
            if (!r.permiso)
                avisa(CambiosAgenda::textoSinPermiso());
            else if (r.fallo)
                avisa(QStringLiteral("No se pudo guardar: ") + *r.fallo);
            else
                avisa(c.comoSeLlama() + QStringLiteral(" guardado en los Contactos del ordenador."));
            Q_EMIT cambiado();
        });
}

void PanelContactos::borrarContacto(const Contacto &c)
{
    ++enCurso;
    // The book may take a while to answer on a busy desktop: the card says
    // what it waits for, and a second tap cannot start a second look-up.
    ficha->ponerEspera(QStringLiteral("Buscando a ") + c.comoSeLlama() + QStringLiteral(" en la agenda del ordenador…"));
    Q_EMIT cambiado();
    // Deleting takes up to three stages: this search, the confirmation, and borrarDeVerdad. Only a
    // search that finds exactly one card gets as far as the confirmation; the other outcomes end
    // in a notice.
    SegundoPlano::correr(
        this, [c] { return CambiosAgenda::buscar(c.nombre, c.apellidos, c.telefonos); },
        [this, c](const CambiosAgenda::Parecidos &r) {
            --enCurso;
            ficha->ponerEspera({});
            Q_EMIT cambiado();
            // This goes before the test for an empty list: without permission the list says
            // nothing about whether the contact is in the address book.
            if (!r.permiso) {
                avisa(CambiosAgenda::textoSinPermiso());
                return;
            }
            if (r.lista.isEmpty()) {
                avisa(c.comoSeLlama()
                      + QStringLiteral(" no estaba en la agenda del ordenador (solo en la copia del iPhone), así que "
                                       "no hay nada que borrar aquí. Para quitarlo del iPhone, bórralo en el "
                                       "teléfono."));
                return;
            }
            // With two or more candidates there is no telling which one is meant, so nothing is
            // deleted. For example, two matches give textoVarios(2) and the method ends there.
            if (r.lista.size() > 1) {
                avisa(CambiosAgenda::textoVarios(r.lista.size()));
                return;
            }
            // The desktop contact found by name or number is shown before it
            // goes: it may not be the one the person has in mind.
            const ContactoAgenda sobre = r.lista.first();
            // An earlier question is destroyed before the new one is assigned. Its destroyed
            // handler runs during the delete and sets preguntaBorrar to null; in the opposite
            // order it would wipe the pointer to the new dialog.
            delete preguntaBorrar;
            preguntaBorrar = Confirmacion::crear(
                this,
                {QStringLiteral("¿Borrar a ") + c.comoSeLlama() + QStringLiteral("?"),
                 QStringLiteral("Se borra de la agenda de este ordenador; la copia de seguridad se queda como "
                                "está.\n\nEn la agenda del ordenador:\n")
                     + CambiosAgenda::describir(sobre),
                 QStringLiteral("Borrar de la agenda del ordenador"), QStringLiteral("No borrar"), true},
                [this, c, sobre] { borrarDeVerdad(c, sobre); });
            preguntaBorrar->setAttribute(Qt::WA_DeleteOnClose);
            // Closing the dialog with either answer leads to its destruction through
            // WA_DeleteOnClose, so this one handler clears the pointer in both cases and tells
            // listeners that no question is pending.
            connect(preguntaBorrar, &QObject::destroyed, this, [this] {
                preguntaBorrar = nullptr;
                Q_EMIT cambiado();
            });
            // open() returns at once instead of waiting for an answer, so the signal below goes
            // out while the question is on screen.
            preguntaBorrar->open();
            Q_EMIT cambiado();
        });
}

// Receives the card that the confirmation showed and deletes that one, without searching again; a
// second search could come up with a different match. The backup contact c serves only for the
// wording of the messages.
void PanelContactos::borrarDeVerdad(const Contacto &c, const ContactoAgenda &sobre)
{
    ++enCurso;
    ficha->ponerEspera(QStringLiteral("Borrando a ") + c.comoSeLlama() + QStringLiteral(" de la agenda del ordenador…"));
    Q_EMIT cambiado();
    SegundoPlano::correr(
        this, [sobre] { return AgendaEscritorio::borrar(sobre); },
        [this, c](const std::optional<QString> &fallo) {
            --enCurso;
            ficha->ponerEspera({});
            // An empty optional means success; otherwise it holds the reason, which is added to
            // the notice.
            if (fallo)
                avisa(QStringLiteral("No se pudo borrar: ") + *fallo);
            else
                avisa(c.comoSeLlama() + QStringLiteral(" borrado de la agenda del ordenador."));
            Q_EMIT cambiado();
        });
}
