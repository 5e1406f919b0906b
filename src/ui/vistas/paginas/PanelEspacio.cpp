/*
 * Builds the tiles for freeing space, seeing what fills the iPhone and finding repeated files, and
 * keeps the low-space warning above them current. A tile starts work in the model or its task; the
 * breakdown comes back into the model as a report, and the search for repeated files ends as a
 * one-line notice. Each change of the model passes through alCambiarElModelo, which renews the
 * warning and, on a visible page, has the presenter check its dialogs; showEvent catches up on
 * what changed while the page was hidden. Locking closes the dialogs and unlocking resumes them.
 */
#include "ui/vistas/paginas/PanelEspacio.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/TiraAviso.h"
#include "ui/vistas/paginas/ConfirmarLiberar.h"

#include <QPointer>
#include <QVBoxLayout>

PanelEspacio::PanelEspacio(Modelo &m, Cerradura &cerradura, Avisar avisar, QSet<Hoja> hojas, QWidget *padre)
    : QWidget(padre), m(m), avisar(std::move(avisar)), presentador(new PresentadorHojas(this))
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(22);

    tira = new TiraAviso(QString());
    tira->setObjectName(QStringLiteral("pocoEspacio"));
    pila->addWidget(tira);

    auto *rejilla = new Rejilla();
    pila->addWidget(rejilla);
    rejilla->anadir(new BotonGrande(QStringLiteral("trash"), QStringLiteral("Liberar espacio"),
                                    QStringLiteral("Borra del iPhone lo ya copiado"),
                                    [this] { this->m.prepararLiberacion(this->avisar); }));
    auto *reparto = new BotonGrande(QStringLiteral("chart.pie"), QStringLiteral("Qué ocupa cada cosa"),
                                    QStringLiteral("Fotos, apps y sistema"), [this] {
                                        // The report can arrive after the model is gone, so the
                                        // callback watches it through a QPointer and holds nothing
                                        // of the page.
                                        this->m.verReparto([modelo = QPointer<Modelo>(&this->m)](const Informe &i) {
                                            if (modelo)
                                                modelo->ponerInforme(i);
                                        });
                                    });
    reparto->setEnabled(hojas.contains(Hoja::informe));
    rejilla->anadir(reparto);
    rejilla->anadir(new BotonGrande(QStringLiteral("doc.on.doc"), QStringLiteral("Buscar repetidas"),
                                    QStringLiteral("En lo que ya está copiado"), [this] {
                                        // The callback carries its own copy of avisar instead of
                                        // the page, so the notice can still be raised if the page
                                        // is destroyed during the search.
                                        this->m.tarea().buscarRepetidas(
                                            this->m.carpetaFotos(), [avisar = this->avisar](qint64 cuantas, qint64 bytes) {
                                                if (avisar)
                                                    avisar(textoRepetidas(cuantas, bytes));
                                            });
                                    }));

    // The constructor's avisar was moved into the member by the initializer list and is no longer
    // usable here, hence this->avisar.
    new ConfirmarLiberar(m, cerradura, this->avisar, &PanelEspacio::mensajeLiberar, *presentador, this);

    connect(&m, &Modelo::cambiado, this, &PanelEspacio::alCambiarElModelo);
    connect(&cerradura, &Cerradura::cerrada, presentador, &PresentadorHojas::cerrarTodo);
    connect(&cerradura, &Cerradura::cambiado, this, [this, &cerradura] {
        if (cerradura.abierta() && presentador->suspendido())
            presentador->reanudar();
    });
    // A page built while locked does not hear the cerrada that came before it, so its dialogs are
    // closed by hand.
    if (!cerradura.abierta())
        presentador->cerrarTodo();
    // The page is not visible yet, so this call sets just the warning; the dialogs wait for
    // showEvent.
    alCambiarElModelo();
}

PanelEspacio::~PanelEspacio()
{
    // Dialogs that go with the page must not put back the model's flags.
    delete presentador;
}

void PanelEspacio::alCambiarElModelo()
{
    const auto &s = m.seleccionado();
    // No selected iPhone counts the same as unknown free space: no warning.
    const std::optional<QString> aviso = avisoEspacio(s ? s->libresBytes : std::nullopt);
    tira->setVisible(aviso.has_value());
    if (aviso)
        tira->setTexto(*aviso);
    if (isVisible())
        presentador->repasar();
}

void PanelEspacio::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    presentador->repasar();
}

std::optional<QString> PanelEspacio::avisoEspacio(std::optional<qint64> libres)
{
    // The limit itself is still enough: 5,000,000,000 free bytes give no warning, 4,999,999,999
    // do.
    if (!libres || *libres >= kPocoEspacio)
        return std::nullopt;
    return QStringLiteral("Te quedan ") + Formato::tamano(*libres)
           + QStringLiteral(" libres en el iPhone. Por debajo de 5 GB empieza a dar problemas.");
}

QString PanelEspacio::mensajeLiberar(const PlanLiberar &plan)
{
    QString texto = Formato::seBorraran(plan.archivos) + QStringLiteral(" y recuperarás ")
                    + Formato::tamano(plan.bytes) + QStringLiteral(".");
    if (plan.sinCopiar > 0)
        texto += QStringLiteral("\n\nOtros ") + QString::number(plan.sinCopiar)
                 + QStringLiteral(" se quedan porque NO están copiados.");
    return texto;
}

QString PanelEspacio::textoRepetidas(qint64 cuantas, qint64 bytes)
{
    if (cuantas == 0)
        return QStringLiteral("No hay ninguna repetida.");
    return Formato::concuerda(cuantas, "%n repetido, ", "%n repetidos, ") + Formato::tamano(bytes)
           + QStringLiteral(" de más.");
}
