/*
 * Shows the security page: the last check's result on top and the deeper analysis tools below.
 * pintar builds the upper block anew on every `cambiado`, from the stored result, the failure text
 * and the two waiting flags, so state must be set before the signal is emitted. revisar starts a
 * check, by itself on the first showing and by button later, and its callbacks fill that state.
 * Runs may outlast the panel or the selection, so callbacks hold guarded pointers, and those that
 * store an answer compare the UDID first.
 */
#include "security/vistas/PanelSeguridad.h"

#include "core/Modelo.h"
#include "security/CuandoLibre.h"
#include "security/vistas/AnilloNota.h"
#include "security/vistas/Caja.h"
#include "security/vistas/Rotulo.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/BotonPrincipal.h"
#include "ui/vistas/Confirmacion.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/TiraAviso.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PanelSeguridad::PanelSeguridad(Modelo &m, Avisar aviso, QWidget *padre)
    : QWidget(padre), m(m), aviso(std::move(aviso)), presentador(new PresentadorHojas(this))
{
    // The confirmation follows `perfil`: it is wanted while a name is held, and dismissing it
    // clears the name. The last function dereferences `perfil`, so it must run only while the
    // first one returns true.
    hojaPerfil = presentador->anadir(
        {[this] { return perfil.has_value(); }, [this] { ponerPerfilAQuitar(std::nullopt); },
         [this] { return perfil.value_or(QString()); },
         [this](QWidget *p) -> QDialog * {
             Confirmacion::Textos t;
             t.titulo = QStringLiteral("¿Quitar el perfil «") + *perfil + QStringLiteral("»?");
             t.mensaje = QStringLiteral("Se quita este perfil de configuración del iPhone. Si era tuyo (por ejemplo tu "
                                        "certificado digital), puedes volver a instalarlo. Si no sabes qué es, quitarlo "
                                        "es lo seguro.");
             t.actuar = QStringLiteral("Quitar del iPhone");
             t.rehusar = QStringLiteral("Dejarlo");
             return Confirmacion::crear(p, t, [this] { quitarPerfil(); });
         }});
    // The tools go in before the first pintar, which then inserts the check's block above them.
    // pintar also needs `presentador` and `pila`, so both must exist before it is connected or
    // called.
    pila = Rotulo::columna(this, 22);
    pila->addWidget(herramientas());
    connect(this, &PanelSeguridad::cambiado, this, &PanelSeguridad::pintar);
    pintar();
}

void PanelSeguridad::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // A page can be shown many times; only the first showing starts a check by itself.
    if (primeraHecha)
        return;
    primeraHecha = true;
    // Started by the page itself, so it waits for whatever the task is doing.
    if (!CuandoLibre::ejecutar(m.tarea(), this, [this] {
            aguardaTarea = false;
            revisar();
            Q_EMIT cambiado();
        })) {
        // False means the action is still pending. The flag makes the block say that another task
        // is running, and the action clears it before starting the check.
        aguardaTarea = true;
    }
    Q_EMIT cambiado();
}

// Returns false, with no state touched, when no iPhone is selected or the task does not start the
// check. The UDID is copied so that the answer can be matched with whatever is selected when it
// arrives.
bool PanelSeguridad::revisar()
{
    const auto &s = m.seleccionado();
    if (!s)
        return false;
    QPointer<PanelSeguridad> yo(this);
    const QString udid = s->id;
    const bool empezo = m.tarea().chequeoSeguridad(
        udid, m.carpetaCopias(),
        [yo, udid](const ChequeoSeguridad &c) {
            // A check of an iPhone that is no longer the selected one says nothing of this one.
            if (!yo || !yo->m.seleccionado() || yo->m.seleccionado()->id != udid)
                return;
            // Only an answer for the selected iPhone replaces the result, so the previous one
            // stays on the page while a new check runs and also if that check fails.
            yo->resultado = c;
            yo->motivoFallo.reset();
            yo->esperandoRespuesta = false;
            Q_EMIT yo->cambiado();
        },
        [yo](bool conRespuesta, const QString &motivo) {
            if (!yo)
                return;
            // The wait ends here even when the answer was dropped above or none came; otherwise
            // the page would go on saying that it is checking.
            yo->esperandoRespuesta = false;
            if (!conRespuesta)
                yo->motivoFallo = motivo;
            Q_EMIT yo->cambiado();
        });
    if (empezo) {
        // A failure text from an earlier run is not cleared here. The waiting text takes its place
        // in the block until this run ends.
        esperandoRespuesta = true;
        Q_EMIT cambiado();
    }
    return empezo;
}

QString PanelSeguridad::veredicto(qint64 nota)
{
    // The limits are those of AnilloNota::color and must move with them: 84 reads "Se puede
    // mejorar" in amber, 85 reads "Bien protegido" in green.
    if (nota > 84)
        return QStringLiteral("Bien protegido");
    if (nota > 59)
        return QStringLiteral("Se puede mejorar");
    return QStringLiteral("Necesita atención");
}

QString PanelSeguridad::textoCodigo()
{
    return QStringLiteral("El código se pone en el propio iPhone: Ajustes › Face ID y código › Activar código. "
                          "No se puede poner por cable (Apple lo impide, por seguridad).");
}

QString PanelSeguridad::textoBuscar()
{
    return QStringLiteral("«Buscar mi iPhone» se activa en el teléfono: Ajustes › tu nombre › Buscar › Buscar mi iPhone. "
                          "Es lo que te deja localizarlo si lo pierdes.");
}

QString PanelSeguridad::etiquetaArreglo(const PuntoSeguridad &punto)
{
    // An empty label means that there is nothing to offer, for a passed point as well as for an id
    // not listed here. revisiones then leaves out the button and arreglar does nothing.
    if (punto.bien)
        return {};
    if (punto.id == QLatin1String("copia"))
        return QStringLiteral("Cifrar ahora");
    if (punto.id == QLatin1String("rastreo"))
        return QStringLiteral("Ver las apps");
    if (punto.id == QLatin1String("codigo"))
        return QStringLiteral("Cómo poner código");
    if (punto.id == QLatin1String("buscar"))
        return QStringLiteral("Cómo activarlo");
    return {};
}

void PanelSeguridad::arreglar(const PuntoSeguridad &punto)
{
    // This also narrows the ids to the four that have a label, so the last branch below can take
    // whatever is not "codigo" as "buscar". A new label needs its own branch here, or its button
    // would show the text about finding the iPhone.
    if (etiquetaArreglo(punto).isEmpty())
        return;
    if (punto.id == QLatin1String("copia"))
        m.pedirCopia();
    else if (punto.id == QLatin1String("rastreo"))
        verPermisos();
    else if (aviso)
        aviso(punto.id == QLatin1String("codigo") ? textoCodigo() : textoBuscar());
}

QString PanelSeguridad::carpetaSeg(const QString &nombre) const
{
    // With "Informes" this gives the base folder followed by "/Informes". The folder is created on
    // each call, along with any missing parents, so callers can hand the path straight to a task.
    const QString carpeta = m.carpetaBase() + QLatin1Char('/') + nombre;
    // A folder that cannot be made is the tool's to report when it writes there.
    QDir().mkpath(carpeta);
    return carpeta;
}

void PanelSeguridad::verPermisos()
{
    const auto &s = m.seleccionado();
    if (!s)
        return;
    const QString udid = s->id;
    const QString salida = carpetaSeg(QStringLiteral("Informes")) + QStringLiteral("/permisos.txt");
    // The closures hold the model and not the panel, so the report still reaches the model if the
    // page is destroyed during the run.
    QPointer<Modelo> modelo(&m);
    auto permisos = [modelo, udid, salida] {
        if (!modelo)
            return;
        modelo->tarea().revisarPermisos(udid, salida, [modelo, udid](const InformePermisos &informe) {
            if (!modelo || !modelo->seleccionado() || modelo->seleccionado()->id != udid)
                return;
            // The report is stored before the flag is raised, so whoever reacts to the flag finds
            // this report and not an earlier one.
            modelo->ponerPermisos(informe);
            modelo->ponerVerPermisos(true);
        });
    };
    // The report names each app by its icon: fetch them first, and go on from
    // that run's ending.
    if (!m.hayIconos() && m.tarea().traerIconos(udid, m.carpetaIconos()))
        m.tarea().despues(std::move(permisos));
    else
        permisos();
}

void PanelSeguridad::ponerPerfilAQuitar(std::optional<QString> nombre)
{
    // Setting the same value again emits nothing, which spares a rebuild of the block. A real
    // change emits, and pintar then has the presenter go over its sheets again.
    if (perfil == nombre)
        return;
    perfil = std::move(nombre);
    Q_EMIT cambiado();
}

QDialog *PanelSeguridad::confirmacionPerfil() const
{
    return presentador->abierta(hojaPerfil);
}

void PanelSeguridad::quitarPerfil()
{
    const auto &s = m.seleccionado();
    if (!s || !perfil)
        return;
    // Both are copied because the run needs them after `perfil` is emptied two lines below.
    const QString udid = s->id;
    const QString nombre = *perfil;
    // Clearing the name before the run starts takes away the condition that keeps the confirmation
    // open.
    ponerPerfilAQuitar(std::nullopt);
    // Only the dialog is asked, no lock: a profile that was the person's can be
    // installed again, unlike what the lock guards.
    QPointer<PanelSeguridad> yo(this);
    m.tarea().quitarPerfil(udid, nombre, [yo](bool quitado, const QString &frase) {
        if (!yo)
            return;
        // The sentence is passed on whether the removal worked or not; only a removal that worked
        // leads to a new check, which refreshes the list of profiles.
        if (yo->aviso)
            yo->aviso(frase);
        // Said while the removal's run is still ending: the check waits for it.
        if (quitado)
            CuandoLibre::ejecutar(yo->m.tarea(), yo, [yo] { yo->revisar(); });
    });
}

void PanelSeguridad::pintar()
{
    presentador->repasar();
    QWidget *nuevo = bloqueChequeo();
    if (bloque) {
        // The new block takes the old one's place above the tools. replaceWidget does not delete
        // the old block, which may hold the very button whose click led here through revisar and
        // `cambiado`, so it is handed to retirar separately.
        pila->replaceWidget(bloque, nuevo);
        Rotulo::retirar(bloque);
    } else {
        // The first time there is no block to replace: index 0 puts it ahead of the tools already
        // in the column.
        pila->insertWidget(0, nuevo);
    }
    bloque = nuevo;
}

QWidget *PanelSeguridad::bloqueChequeo()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("bloqueChequeo"));
    auto *c = Rotulo::columna(w, 22);

    // Without a result the block is either a waiting text or the button that starts a check, with
    // the last failure below it. Once there is a result, this part is never reached again, and
    // medidor reports waits and failures beside the score.
    if (!resultado) {
        // Two different waits share this look: a check already started, or the first one still
        // held back by another task. The text tells them apart, and a started check takes
        // precedence.
        if (esperandoRespuesta || aguardaTarea) {
            auto *espera = new QWidget;
            auto *e = Rotulo::columna(espera, 12, {0, 40, 0, 40});
            e->addWidget(new IndicadorEspera(32), 0, Qt::AlignHCenter);
            auto *texto = Rotulo::parrafo(esperandoRespuesta ? QStringLiteral("Revisando tu iPhone…")
                                                           : QStringLiteral("Hay otra tarea en marcha: reviso tu iPhone en cuanto acabe."),
                                        Letra::normal(), Colores::textoSecundario());
            texto->setAlignment(Qt::AlignHCenter);
            e->addWidget(texto);
            c->addWidget(espera);
            return w;
        }
        auto *boton = new BotonPrincipal(QStringLiteral("Revisar la seguridad"));
        boton->setFont(Letra::boton());
        connect(boton, &QPushButton::clicked, this, [this] { revisar(); });
        c->addWidget(boton, 0, Qt::AlignLeft);
        if (motivoFallo)
            c->addWidget(Rotulo::parrafo(QStringLiteral("No se pudo revisar: ") + *motivoFallo, Letra::pequena(),
                                       Colores::textoSecundario()));
        return w;
    }

    c->addWidget(medidor(*resultado));
    for (const QString &a : resultado->avisos)
        c->addWidget(new TiraAviso(a));
    c->addWidget(revisiones(*resultado));
    if (!resultado->perfiles.isEmpty())
        c->addWidget(perfiles(*resultado));
    return w;
}

QWidget *PanelSeguridad::medidor(const ChequeoSeguridad &chequeo)
{
    auto *tarjeta = new Caja(16);
    tarjeta->setObjectName(QStringLiteral("medidor"));
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(24, 24, 24, 24);
    fila->setSpacing(26);
    fila->addWidget(new AnilloNota(chequeo.nota));

    const QColor tinta = AnilloNota::color(chequeo.nota);
    auto *derecha = new QWidget;
    auto *c = Rotulo::columna(derecha, 8);
    // This stretch and the one at the end share the spare height, which keeps the texts vertically
    // centred beside the ring.
    c->addStretch();
    c->addWidget(Rotulo::parrafo(veredicto(chequeo.nota), Letra::sistema(24, QFont::DemiBold), tinta));
    // With 3 good points out of 5 it reads "3 de 5 comprobaciones pasadas". The count ignores each
    // point's `peso`, and the score is the engine's own, so the two need not match as percentages.
    c->addWidget(Rotulo::parrafo(QString::number(chequeo.pasados()) + QStringLiteral(" de ") + QString::number(chequeo.puntos.size())
                                   + QStringLiteral(" comprobaciones pasadas"),
                               Letra::normal(), Colores::textoSecundario()));
    auto *otraVez = new QPushButton(QStringLiteral("Volver a revisar"));
    otraVez->setFont(Letra::normal());
    connect(otraVez, &QPushButton::clicked, this, [this] { revisar(); });
    c->addWidget(otraVez, 0, Qt::AlignLeft);
    // The result above is still the previous one in both cases: a running check hides an older
    // failure, and the failure shows again only if no answer replaces it.
    if (esperandoRespuesta)
        c->addWidget(Rotulo::parrafo(QStringLiteral("Revisando tu iPhone…"), Letra::pequena(), Colores::textoSecundario()));
    else if (motivoFallo)
        c->addWidget(Rotulo::parrafo(QStringLiteral("La última revisión no terminó: ") + *motivoFallo, Letra::pequena(),
                                   Colores::textoSecundario()));
    c->addStretch();
    fila->addWidget(derecha, 1);
    return tarjeta;
}

QWidget *PanelSeguridad::revisiones(const ChequeoSeguridad &chequeo)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("revisiones"));
    auto *c = Rotulo::columna(w, 10);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Las comprobaciones"), Letra::seccion()));
    for (const PuntoSeguridad &p : chequeo.puntos) {
        auto *caja = new Caja(12);
        // Caja draws no outline for a transparent colour, so only the points that did not pass are
        // framed.
        caja->setBorde(p.bien ? QColor(Qt::transparent) : Colores::conOpacidad(Rotulo::ambar(), 0.4));
        auto *fila = new QHBoxLayout(caja);
        fila->setContentsMargins(16, 12, 16, 12);
        fila->setSpacing(13);
        fila->addWidget(Rotulo::simbolo(p.bien ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                        p.bien ? Rotulo::verde() : Rotulo::ambar(), 22),
                        0, Qt::AlignVCenter);
        auto *textos = new QWidget;
        auto *t = Rotulo::columna(textos, 2);
        t->addWidget(Rotulo::parrafo(p.titulo, Letra::boton()));
        if (!p.texto.isEmpty())
            t->addWidget(Rotulo::parrafo(p.texto, Letra::pequena(), Colores::textoSecundario()));
        fila->addWidget(textos, 1);
        const QString etiqueta = etiquetaArreglo(p);
        if (!etiqueta.isEmpty()) {
            auto *boton = new BotonPrincipal(etiqueta);
            boton->setFont(Letra::normal());
            // The point is captured by value: `p` refers into the stored result, which the next
            // answer replaces.
            connect(boton, &QPushButton::clicked, this, [this, p] { arreglar(p); });
            fila->addWidget(boton, 0, Qt::AlignVCenter);
        }
        c->addWidget(caja);
    }
    return w;
}

QWidget *PanelSeguridad::perfiles(const ChequeoSeguridad &chequeo)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("perfiles"));
    auto *c = Rotulo::columna(w, 10);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Perfiles instalados en el iPhone"), Letra::seccion()));
    for (const RevisionSeguridad::Perfil &p : chequeo.perfiles) {
        auto *caja = new Caja(10);
        auto *fila = new QHBoxLayout(caja);
        fila->setContentsMargins(14, 10, 14, 10);
        fila->setSpacing(12);
        // One flag decides the symbol, the colour and the sentence, so they cannot contradict each
        // other. Orange marks a profile that cannot be removed.
        const bool quitable = p.sePuedeQuitar();
        const QColor tinta = quitable ? Colores::textoSecundario() : Colores::naranja();
        fila->addWidget(Rotulo::simbolo(quitable ? QStringLiteral("doc.text") : QStringLiteral("lock.doc"), tinta, 20),
                        0, Qt::AlignVCenter);
        auto *textos = new QWidget;
        auto *t = Rotulo::columna(textos, 2);
        t->addWidget(Rotulo::parrafo(p.nombre(), Letra::normal()));
        t->addWidget(Rotulo::parrafo(quitable ? QStringLiteral("Lo puedes quitar desde Ajustes")
                                            : QStringLiteral("NO se deja quitar desde el iPhone"),
                                   Letra::pequena(), tinta));
        fila->addWidget(textos, 1);
        c->addWidget(caja);
    }
    return w;
}

QWidget *PanelSeguridad::herramientas()
{
    // Built once by the constructor and not by pintar, so the handlers look up the selected iPhone
    // at the moment of the click. Without one they do nothing, except updating the lists, which
    // needs no iPhone.
    auto *w = new QWidget;
    auto *c = Rotulo::columna(w, 12);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Análisis a fondo"), Letra::seccion()));
    auto *rejilla = new Rejilla();
    rejilla->anadir(new BotonGrande(QStringLiteral("ant.circle"), QStringLiteral("Buscar programas espía"),
                                    QStringLiteral("Con la herramienta de Amnistía"), [this] {
                                        // The output folder is worked out inside the condition, so
                                        // it is created only when there is an iPhone to analyse.
                                        if (const auto &s = m.seleccionado())
                                            m.tarea().buscarEspias(s->id, m.carpetaCopias(),
                                                                   carpetaSeg(QStringLiteral("Análisis de seguridad")));
                                    }));
    // mvt compares the backup with lists it keeps on the computer; bringing
    // them goes to the internet, so it is the person's own choice.
    rejilla->anadir(new BotonGrande(QStringLiteral("arrow.down.circle"), QStringLiteral("Actualizar las listas"),
                                    QStringLiteral("De programas espía conocidos. Usa internet"),
                                    [this] { m.tarea().actualizarListasEspias(); }));
    rejilla->anadir(new BotonGrande(QStringLiteral("hand.raised"), QStringLiteral("Qué pide cada app"),
                                    QStringLiteral("Cámara, micrófono, ubicación, rastreo"), [this] { verPermisos(); }));
    rejilla->anadir(new BotonGrande(QStringLiteral("exclamationmark.bubble"), QStringLiteral("Informes de fallos"),
                                    QStringLiteral("Apps que se cerraron solas"), [this] {
                                        if (const auto &s = m.seleccionado())
                                            m.tarea().traerInformesDeFallos(s->id, carpetaSeg(QStringLiteral("Informes de fallos")));
                                    }));
    c->addWidget(rejilla);
    return w;
}
