/*
 * Builds the photo page, three grids of buttons above a folder box, and turns clicks into calls on
 * the model and its task object. The tools ask the model for the photo folder when clicked, and
 * several hand their closing text to the notice callback. Two flows keep state here: the picker
 * sheet, whose flag the sheet presenter reads, and the Live Photos count, which fills a plan and
 * then opens a question box. Changes to the plan and the flags are followed by cambiado(), so that
 * observers read the getters again.
 */
#include "ventana/paginas/PanelFotos.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "photos/vistas/VistaSeleccionFotos.h"
#include "platform/vistas/Elegidor.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/paginas/CajaCarpetaFotos.h"

#include <QMimeDatabase>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A file of the device's reports folder, which is made on every request; a
// folder that cannot be made is the tool's to fail on.
QString enInformes(const Modelo &m, const QString &nombre)
{
    // With a base folder of /x and the name mapa.html the result is /x/Informes/mapa.html.
    const QString carpeta = m.carpetaBase() + QStringLiteral("/Informes");
    QDir().mkpath(carpeta);
    return carpeta + QLatin1Char('/') + nombre;
}

} // namespace

// The notice callback is moved into the member before the body runs, so the body and
// construirRejillas() must read `avisar`, not the parameter.
PanelFotos::PanelFotos(Modelo &modelo, std::function<void(const QString &)> avisarAlUsuario, QWidget *padre)
    : QWidget(padre), m(modelo), avisar(std::move(avisarAlUsuario))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(22);
    pila->addWidget(construirRejillas());
    pila->addWidget(new CajaCarpetaFotos(m));

    // The presenter gets a test for whether the picker is wanted, a way to clear that wish, and a
    // factory for the sheet. The number it returns is the key with which hojaElegir() finds the
    // open sheet.
    presentador = new PresentadorHojas(this);
    numeroElegir = presentador->anadir(
        {[this] { return eligiendoFotos; },
         [this] { ponerEligiendo(false); },
         {},
         // Each showing has a lock of its own, on which a confirmed deletion records use.
         [this](QWidget *padre) { return VistaSeleccionFotos::comoHoja(padre, m, nullptr, avisar); }});
}

PanelFotos::~PanelFotos()
{
    // Deleted by hand while the page's members still exist, because the presenter's callbacks read
    // eligiendoFotos and call ponerEligiendo(). Left to QWidget's destructor, it would go after
    // those members had been destroyed.
    delete presentador;
}

void PanelFotos::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // The flag may have been set while the page was hidden, so the presenter looks at it again on
    // each showing.
    presentador->repasar();
}

void PanelFotos::ponerEligiendo(bool eligiendo)
{
    // Setting the value it already has ends here. This also stops the round trip when the
    // presenter's close callback clears a flag that is already clear.
    if (eligiendoFotos == eligiendo)
        return;
    // The flag is stored before repasar(), since the presenter decides by reading it, and
    // cambiado() comes last so that listeners find the sheet and the flag in step.
    eligiendoFotos = eligiendo;
    presentador->repasar();
    Q_EMIT cambiado();
}

QDialog *PanelFotos::hojaElegir() const
{
    return presentador->abierta(numeroElegir);
}

QWidget *PanelFotos::construirRejillas()
{
    // Made without a parent; the constructor's layout takes ownership when it adds the widget.
    auto *rejillas = new QWidget;
    auto *pila = new QVBoxLayout(rejillas);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(22);

    // Callbacks that report a result may run after the page has gone, so they hold pointers to the
    // model and a copy of the notice function instead of `this`. The model and its task object
    // must therefore outlive any running task.
    Modelo *modelo = &m;
    Tarea *tarea = &m.tarea();
    const auto avisa = avisar;
    // Calling an empty std::function throws, so a page built without a notice callback needs this
    // test.
    const auto resumen = [avisa](const QString &texto) {
        if (avisa)
            avisa(texto);
    };

    auto *traer = new Rejilla(QStringLiteral("Traer y ordenar"));
    traer->anadir(new BotonGrande(QStringLiteral("arrow.down.circle"), QStringLiteral("Copiar fotos y vídeos"),
                                  QStringLiteral("Solo trae lo que falte"), [this] { copiarCarrete(); }));
    traer->anadir(new BotonGrande(QStringLiteral("checklist"), QStringLiteral("Elegir fotos a mano"),
                                  QStringLiteral("Marcar cuáles copiar o borrar"), [this] { ponerEligiendo(true); }));
    traer->anadir(new BotonGrande(QStringLiteral("calendar"), QStringLiteral("Ordenar por año y mes"),
                                  QStringLiteral("Y los retoques aparte"),
                                  [modelo, tarea] { tarea->ordenarFotos(modelo->carpetaFotos()); }));
    traer->anadir(new BotonGrande(QStringLiteral("doc.on.doc"), QStringLiteral("Buscar repetidas"),
                                  QStringLiteral("Solo mira, no borra"), [modelo, tarea, resumen] {
                                      // This tool reports two numbers, which textoRepetidas() has
                                      // to word first; the tools that take `resumen` itself
                                      // deliver finished text.
                                      tarea->buscarRepetidas(modelo->carpetaFotos(), [resumen](qint64 n, qint64 bytes) {
                                          resumen(textoRepetidas(n, bytes));
                                      });
                                  }));
    traer->anadir(new BotonGrande(QStringLiteral("film"), QStringLiteral("Separar los vídeos"),
                                  QStringLiteral("A su propia carpeta"),
                                  [modelo, tarea] { tarea->separarVideos(modelo->carpetaFotos()); }));
    traer->anadir(new BotonGrande(QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("Encoger los vídeos"),
                                  QStringLiteral("Ocupan la mitad, sin tocar el original"),
                                  [modelo, tarea, resumen] { tarea->encogerVideos(modelo->carpetaFotos(), resumen); }));
    traer->anadir(new BotonGrande(QStringLiteral("livephoto"), QStringLiteral("Fotos en vivo"),
                                  QStringLiteral("Apartar sus vídeos, que pesan mucho"), [this] { mirarLive(); }));
    traer->anadir(new BotonGrande(QStringLiteral("square.stack.3d.down.right"), QStringLiteral("Fotos en ráfaga"),
                                  QStringLiteral("Agrupa y señala la mejor"), [modelo, tarea, resumen] {
                                      // The report path is worked out at the click, which also
                                      // makes the folder. The file name is fixed, so a later run
                                      // under the same base folder is given the same path.
                                      const QString fotos = modelo->carpetaFotos();
                                      tarea->buscarRafagas(fotos, enInformes(*modelo, QStringLiteral("rafagas.txt")), resumen);
                                  }));
    traer->anadir(new BotonGrande(QStringLiteral("eye.trianglebadge.exclamationmark"), QStringLiteral("Fotos que no valen"),
                                  QStringLiteral("Movidas y pantallazos, solo las señala"), [modelo, tarea, resumen] {
                                      const QString fotos = modelo->carpetaFotos();
                                      tarea->buscarFotosMalas(
                                          fotos, enInformes(*modelo, QStringLiteral("fotos-que-no-valen.txt")), resumen);
                                  }));
    pila->addWidget(traer);

    auto *convertir = new Rejilla(QStringLiteral("Convertir y compartir"));
    convertir->anadir(new BotonGrande(QStringLiteral("photo"), QStringLiteral("Convertir a JPG"),
                                      QStringLiteral("Los HEIC no se abren en todas partes"),
                                      [modelo, tarea] { tarea->convertirAJPG(modelo->carpetaFotos()); }));
    convertir->anadir(new BotonGrande(QStringLiteral("eye.slash"), QStringLiteral("Quitar la localización"),
                                      QStringLiteral("Copias que no dicen dónde vives"),
                                      [modelo, tarea] { tarea->quitarLocalizacion(modelo->carpetaFotos()); }));
    convertir->anadir(new BotonGrande(QStringLiteral("arrow.up.circle"), QStringLiteral("Mandar fotos al iPhone"),
                                      QStringLiteral("Del ordenador al carrete"), [this] { mandarAlIPhone(); }));
    pila->addWidget(convertir);

    auto *mirar = new Rejilla(QStringLiteral("Mirar"));
    mirar->anadir(new BotonGrande(QStringLiteral("map"), QStringLiteral("Mapa de mis fotos"),
                                  QStringLiteral("Dónde hiciste cada una"), [modelo, tarea] {
                                      const QString fotos = modelo->carpetaFotos();
                                      tarea->hacerMapa(fotos, enInformes(*modelo, QStringLiteral("mapa.html")));
                                  }));
    // The report goes to the model, whose sheet the window shows, so it
    // arrives even when this page has gone meanwhile.
    mirar->anadir(new BotonGrande(QStringLiteral("chart.bar"), QStringLiteral("Cuántas fotos hago"),
                                  QStringLiteral("Por meses, y las más pesadas"), [modelo] {
                                      modelo->verEstadisticas([modelo](const Informe &i) { modelo->ponerInforme(i); });
                                  }));
    pila->addWidget(mirar);
    return rejillas;
}

BotonGrande *PanelFotos::boton(const QString &titulo) const
{
    // findChildren searches at any depth, so tiles nested inside the grids are found. The first
    // exact title wins and an unknown one gives null; titles act as keys and must stay unique.
    const auto botones = findChildren<BotonGrande *>();
    for (BotonGrande *b : botones) {
        if (b->titulo() == titulo)
            return b;
    }
    return nullptr;
}

QString PanelFotos::textoRepetidas(qint64 cuantas, qint64 bytes)
{
    if (cuantas == 0)
        return QStringLiteral("No hay ninguna foto repetida.");
    if (cuantas == 1)
        return QStringLiteral("Hay 1 archivo repetido, ocupando %1 de más.").arg(Formato::tamano(bytes));
    // Each arg() fills the lowest numbered place left, so the count has to come first: with 3
    // files, %1 becomes 3 and the size then takes %2.
    return QStringLiteral("Hay %1 archivos repetidos, ocupando %2 de más.").arg(cuantas).arg(Formato::tamano(bytes));
}

QString PanelFotos::textoLive(const PlanLive &plan)
{
    return QStringLiteral("Tienes %1. Cada una lleva un vídeo de segundo y medio, y entre todos ocupan %2.\n\n"
                          "NO se borra nada: los vídeos se mueven a su propia carpeta para que los veas y decidas. "
                          "Las fotos se quedan donde están.")
        .arg(Formato::cuenta(plan.parejas, QStringLiteral("foto en vivo"), QStringLiteral("fotos en vivo")))
        .arg(Formato::tamano(plan.bytes));
}

void PanelFotos::copiarCarrete()
{
    // With no iPhone selected there is no id to copy from, and the click does nothing.
    if (!m.seleccionado())
        return;
    m.tarea().copiarFotosRapido(m.seleccionado()->id, m.carpetaFotos());
}

void PanelFotos::mirarLive()
{
    // The earlier plan is dropped and announced before the new count starts, so planLive() is
    // empty while the task works and cannot show figures from a previous run.
    plan.reset();
    Q_EMIT cambiado();
    // The count arrives later. The QPointer turns null if the page is deleted meanwhile, while the
    // copied notice function can still be called.
    QPointer<PanelFotos> guarda(this);
    const auto avisa = avisar;
    m.tarea().mirarLivePhotos(m.carpetaFotos(), [guarda, avisa](qint64 parejas, qint64 bytes) {
        // With no pairs there is nothing to ask: the plan records the result if the page is still
        // there, and the notice is raised either way.
        if (parejas <= 0) {
            if (guarda) {
                guarda->plan = PlanLive{parejas, bytes};
                Q_EMIT guarda->cambiado();
            }
            if (avisa)
                avisa(QStringLiteral("No hay fotos en vivo en esta carpeta."));
            return;
        }
        // The question belongs to the page: gone with it, nobody is asked.
        if (!guarda)
            return;
        // The plan goes in first because preguntarLive() takes its text from it. The signal goes
        // last, when both the plan and confirmando are set.
        guarda->plan = PlanLive{parejas, bytes};
        guarda->preguntarLive();
        Q_EMIT guarda->cambiado();
    });
}

void PanelFotos::preguntarLive()
{
    // A second count can end while the first question is still up. Closing the old box emits its
    // finished signal at once, which clears confirmando before the new box sets it below.
    if (dialogoLive)
        dialogoLive->close();
    auto *d = new QMessageBox(this);
    d->setWindowTitle(QStringLiteral("Brezal"));
    d->setIcon(QMessageBox::NoIcon);
    d->setTextFormat(Qt::PlainText);
    d->setText(QStringLiteral("¿Apartar los vídeos de las fotos en vivo?"));
    if (plan)
        d->setInformativeText(textoLive(*plan));
    QPushButton *apartar = d->addButton(QStringLiteral("Apartarlos a su carpeta"), QMessageBox::AcceptRole);
    QPushButton *dejar = d->addButton(QStringLiteral("Dejarlo como está"), QMessageBox::RejectRole);
    d->setDefaultButton(apartar);
    d->setEscapeButton(dejar);
    d->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed, and as dialogoLive is a QPointer, preguntaLive() then
    // returns null rather than a dangling pointer.
    d->setAttribute(Qt::WA_DeleteOnClose);
    dialogoLive = d;

    Modelo *modelo = &m;
    const auto avisa = avisar;
    // Escape and the window's close button answer as `dejar`, so the videos are moved only after a
    // click on `apartar` itself.
    connect(d, &QMessageBox::buttonClicked, this, [modelo, avisa, apartar](QAbstractButton *pulsado) {
        if (pulsado != apartar)
            return;
        // Nothing is deleted: the videos move to a folder of their own, so no
        // owner confirmation is asked.
        modelo->tarea().apartarLivePhotos(modelo->carpetaFotos(), [avisa](const QString &texto) {
            if (avisa)
                avisa(texto);
        });
    });
    // finished is emitted whether the box ends by a button, by Escape or by close(), so the flag
    // needs clearing in this one place.
    connect(d, &QDialog::finished, this, [this] {
        confirmando = false;
        Q_EMIT cambiado();
    });
    // open() returns at once instead of waiting for the answer, so the flag must be set by now for
    // the signal that mirarLive() emits next.
    confirmando = true;
    d->open();
}

QStringList PanelFotos::filtrosParaMandar()
{
    // Every picture and movie type the system knows, in any case: the file
    // chooser matches names case by case, and cameras write "IMG_0001.JPG".
    static const QStringList filtros = [] {
        QStringList patrones;
        for (const QMimeType &tipo : QMimeDatabase().allMimeTypes()) {
            const QString nombre = tipo.name();
            if (!nombre.startsWith(QLatin1String("image/")) && !nombre.startsWith(QLatin1String("video/")))
                continue;
            for (const QString &glob : tipo.globPatterns()) {
                QString patron;
                for (const QChar c : glob) {
                    // A letter with two cases becomes a bracket pair and the rest is copied: *.mp4
                    // turns into *.[mM][pP]4, which matches clip.MP4 as well as clip.mp4.
                    if (c.isLetter() && c.toLower() != c.toUpper())
                        patron += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
                    else
                        patron += c;
                }
                patrones << patron;
            }
        }
        // Different types can share a pattern, so repeats are dropped; sorting makes the filter
        // independent of the order in which the database lists its types.
        patrones.removeDuplicates();
        patrones.sort();
        // Qt expects one filter as a label followed by its patterns in parentheses, separated by
        // spaces. The static keeps the result, so the database is walked on the first call only.
        return QStringList{QStringLiteral("Fotos y vídeos (") + patrones.join(QLatin1Char(' ')) + QLatin1Char(')')};
    }();
    return filtros;
}

void PanelFotos::mandarAlIPhone()
{
    if (!m.seleccionado())
        return;
    const QString udid = m.seleccionado()->id;
    QPointer<PanelFotos> guarda(this);
    // The callback's tests run from left to right: the page must exist before its model is
    // reached, and an iPhone must be selected before its id is read.
    Elegidor::actual().ficheros(
        window(),
        {QStringLiteral("¿Qué fotos o vídeos quieres mandar al iPhone?"), QStringLiteral("Mandar"), {}, filtrosParaMandar(), {}},
        [guarda, udid](const QStringList &elegidos) {
            // Files picked for one iPhone never go to another that was
            // selected meanwhile.
            if (!guarda || elegidos.isEmpty() || !guarda->m.seleccionado() || guarda->m.seleccionado()->id != udid)
                return;
            guarda->m.enviarElegidos(elegidos);
        });
}
