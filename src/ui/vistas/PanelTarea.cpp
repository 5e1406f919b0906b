/*
 * Shows one task as it runs and as it ended: title, progress, buttons and a log that opens on
 * demand. releer() reads the task afresh and sets the widgets from it. A change in the task
 * reaches it through a zero-length timer that merges bursts, the clock once a second while the
 * panel is visible, and opening the log or closing the notice directly. The panel itself remembers
 * whether the log is open and which lines the box holds, which lets llenarRegistro() add only the
 * new ones.
 */
#include "ui/vistas/PanelTarea.h"

#include "core/Modelo.h"
#include "platform/Entorno.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BarraFina.h"
#include "ui/vistas/LineaRecortada.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Fine steps keep the bar moving on long runs: 37 of 120 done is 0.30833, step 3083 of 10000.
constexpr int pasosBarra = 10000;
constexpr int ladoCerrar = 19;
constexpr int margenRegistro = 10;
constexpr qreal radioRegistro = 9;
constexpr int entreLineasRegistro = 3;

QLabel *texto(const QFont &fuente, const QColor &color = {})
{
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    return l;
}

void colorear(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

// The rounded box on the text background that holds the log.
class CajaRegistro : public QWidget
{
protected:
    // The log inside paints no background of its own, so this rounded shape is what shows behind
    // its lines.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), radioRegistro, radioRegistro);
        p.fillPath(forma, palette().color(QPalette::Base));
    }
};

} // namespace

PanelTarea::PanelTarea(Tarea &tarea, Modelo &m, QWidget *padre)
    : QWidget(padre), tarea(tarea), m(m), ultimoLatido(Entorno::ahora()), titulo(texto(Letra::seccion())),
      cancelar(new QPushButton(QStringLiteral("Cancelar"))), resultado(new QWidget), resultadoSimbolo(new QLabel),
      resultadoTexto(texto(Letra::normal())), cerrar(new QToolButton), barra(new BarraFina),
      filaProgreso(new QWidget), porcentaje(texto(Letra::boton())), detalleCorto(new LineaRecortada(Qt::ElideMiddle)),
      restante(new QWidget), restanteTexto(texto(Letra::normal(), Colores::textoSecundario())),
      detalleLargo(texto(Letra::normal(), Colores::textoSecundario())),
      abrirCarpeta(new QPushButton(QStringLiteral("Abrir la carpeta"))), detalles(new QPushButton),
      caja(new CajaRegistro), registro(new QTextEdit)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(11);

    // Header row: title, then on the right either "Cancelar" or how it ended
    // with the close control.
    auto *cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    titulo->setObjectName(QStringLiteral("titulo"));
    // A long title beside "No se completó" does not fit the narrowest
    // column: it goes on to a second line.
    titulo->setWordWrap(true);
    cabeza->addWidget(titulo, 1, Qt::AlignVCenter);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setFont(Letra::normal());
    cabeza->addWidget(cancelar, 0, Qt::AlignVCenter);
    resultado->setObjectName(QStringLiteral("resultado"));
    auto *fin = new QHBoxLayout(resultado);
    fin->setContentsMargins(0, 0, 0, 0);
    fin->setSpacing(6);
    const int ladoTexto = QFontMetrics(Letra::normal()).height();
    resultadoSimbolo->setFixedSize(ladoTexto, ladoTexto);
    resultadoTexto->setObjectName(QStringLiteral("resultadoTexto"));
    fin->addWidget(resultadoSimbolo);
    fin->addWidget(resultadoTexto);
    cabeza->addWidget(resultado, 0, Qt::AlignVCenter);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setAutoRaise(true);
    // The close control can be reached with Tab, and a click on it does not take the focus.
    cerrar->setFocusPolicy(Qt::TabFocus);
    cerrar->setIcon(Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario()));
    cerrar->setIconSize(QSize(ladoCerrar, ladoCerrar));
    cerrar->setToolTip(QStringLiteral("Cerrar este aviso"));
    cerrar->setAccessibleName(QStringLiteral("Cerrar este aviso"));
    cabeza->addWidget(cerrar, 0, Qt::AlignVCenter);
    pila->addLayout(cabeza);

    // Progress block.
    auto *progreso = new QVBoxLayout;
    progreso->setSpacing(6);
    barra->setObjectName(QStringLiteral("barra"));
    barra->setTextVisible(false);
    barra->setFixedHeight(6);
    progreso->addWidget(barra);
    filaProgreso->setObjectName(QStringLiteral("filaProgreso"));
    auto *fila = new QHBoxLayout(filaProgreso);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    porcentaje->setObjectName(QStringLiteral("porcentaje"));
    // Room for "100%", so that the detail does not move as the digits change.
    porcentaje->setMinimumWidth(QFontMetrics(Letra::boton()).horizontalAdvance(QStringLiteral("100%")));
    fila->addWidget(porcentaje);
    // Cut in the middle: the start says what runs and the end which item it is at.
    detalleCorto->setObjectName(QStringLiteral("detalleCorto"));
    detalleCorto->setFont(Letra::normal());
    colorear(detalleCorto, Colores::textoSecundario());
    detalleCorto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fila->addWidget(detalleCorto, 1);
    restante->setObjectName(QStringLiteral("restante"));
    auto *conReloj = new QHBoxLayout(restante);
    conReloj->setContentsMargins(0, 0, 0, 0);
    conReloj->setSpacing(5);
    auto *esfera = new QLabel;
    esfera->setFixedSize(ladoTexto, ladoTexto);
    esfera->setPixmap(Simbolos::imagen(QStringLiteral("clock"), Colores::textoSecundario(), ladoTexto));
    conReloj->addWidget(esfera);
    restanteTexto->setObjectName(QStringLiteral("restanteTexto"));
    conReloj->addWidget(restanteTexto);
    fila->addWidget(restante);
    progreso->addWidget(filaProgreso);
    detalleLargo->setObjectName(QStringLiteral("detalleLargo"));
    detalleLargo->setWordWrap(true);
    progreso->addWidget(detalleLargo);
    pila->addLayout(progreso);

    // Buttons row.
    auto *botones = new QHBoxLayout;
    botones->setSpacing(14);
    abrirCarpeta->setObjectName(QStringLiteral("abrirCarpeta"));
    detalles->setObjectName(QStringLiteral("detalles"));
    for (QPushButton *b : {abrirCarpeta, detalles}) {
        b->setFont(Letra::normal());
        botones->addWidget(b);
    }
    botones->addStretch();
    pila->addLayout(botones);

    // Log box.
    caja->setObjectName(QStringLiteral("caja"));
    auto *dentro = new QVBoxLayout(caja);
    dentro->setContentsMargins(margenRegistro, margenRegistro, margenRegistro, margenRegistro);
    registro->setObjectName(QStringLiteral("registro"));
    registro->setReadOnly(true);
    registro->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    registro->setFrameShape(QFrame::NoFrame);
    registro->setFont(Letra::registro());
    registro->document()->setDocumentMargin(0);
    registro->viewport()->setAutoFillBackground(false);
    // Of fixed height: a long log scrolls inside the box and does not stretch the panel.
    registro->setFixedHeight(altoRegistro);
    dentro->addWidget(registro);
    pila->addWidget(caja);

    connect(cancelar, &QPushButton::clicked, this, [this] { this->tarea.cancelar(); });
    connect(cerrar, &QToolButton::clicked, this, &PanelTarea::cerrarAviso);
    connect(abrirCarpeta, &QPushButton::clicked, this, [this] {
        if (const auto carpeta = this->tarea.carpetaResultado())
            this->m.abrirEnFinder(*carpeta);
    });
    connect(detalles, &QPushButton::clicked, this, &PanelTarea::alternarRegistro);

    // A run that logs many lines changes the task many times in a row; the
    // panel is read again once they have all arrived.
    pendiente.setSingleShot(true);
    // At zero the timer fires once the events already waiting are handled. Each further change
    // starts it again, so a burst of 200 lines in one turn costs one reading.
    pendiente.setInterval(0);
    connect(&pendiente, &QTimer::timeout, this, &PanelTarea::releer);
    connect(&tarea, &Tarea::cambiado, &pendiente, qOverload<>(&QTimer::start));

    // Started in showEvent() and stopped in hideEvent(), so while hidden the panel is refreshed by
    // the task's changes and not by the clock.
    reloj.setInterval(1000);
    connect(&reloj, &QTimer::timeout, this, &PanelTarea::tic);

    // Last, once each widget is in a layout and so has a parent: showing one without would open it
    // as a window.
    releer();
}

// A task is worth showing while it runs or once it has an outcome, good or bad; with neither there
// is nothing to tell. One marked as hidden is not shown in either state.
bool PanelTarea::seMuestra(const Tarea &tarea)
{
    return (tarea.enMarcha() || tarea.terminadaBien().has_value()) && !tarea.oculta();
}

void PanelTarea::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    reloj.start();
    // At once, since the first tick is a second away and the time left may be old by now.
    tic();
}

void PanelTarea::hideEvent(QHideEvent *evento)
{
    QWidget::hideEvent(evento);
    reloj.stop();
}

void PanelTarea::tic()
{
    // The time left is worked out from the clock, so it moves on between two
    // notices of the task.
    ultimoLatido = Entorno::ahora();
    releer();
}

void PanelTarea::releer()
{
    // Whatever was pending is covered by this reading, so a queued second one is dropped.
    pendiente.stop();
    const bool enMarcha = tarea.enMarcha();
    // Three answers: none while there is no outcome, true for a good end, false for the rest.
    // has_value() asks whether there is one, `*bien` which.
    const auto bien = tarea.terminadaBien();
    // Without a total there is no share to work out; this also keeps the division below from
    // dividing by zero.
    const bool conTotal = tarea.deTotal() > 0;

    titulo->setText(tarea.titulo());
    cancelar->setVisible(enMarcha);
    resultado->setVisible(!enMarcha && bien.has_value());
    if (!enMarcha && bien) {
        const QColor tinta = *bien ? Colores::verde() : Colores::naranja();
        resultadoTexto->setText(*bien ? QStringLiteral("Terminado") : QStringLiteral("No se completó"));
        colorear(resultadoTexto, tinta);
        resultadoSimbolo->setPixmap(Simbolos::imagen(
            *bien ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), tinta,
            resultadoSimbolo->width()));
    }
    cerrar->setVisible(!enMarcha);

    // A moving bar would say that work goes on, so a finished task without a total shows no bar.
    barra->setVisible(conTotal || enMarcha);
    if (conTotal) {
        // An overshoot, 12 done of 10, is held at 10 and shows a full bar; the clamp below also
        // catches a negative count.
        const double parte = double(std::min(tarea.hechos(), tarea.deTotal())) / double(tarea.deTotal());
        barra->setRange(0, pasosBarra);
        barra->setValue(int(std::lround(std::clamp(parte, 0.0, 1.0) * pasosBarra)));
    } else {
        // A range of nothing is Qt's moving bar.
        barra->setRange(0, 0);
    }
    filaProgreso->setVisible(conTotal);
    // The detail has two places: cut to one line beside the percentage when there is a total,
    // wrapped on lines of its own when there is none.
    detalleLargo->setVisible(!conTotal && !tarea.detalle().isEmpty());
    if (conTotal) {
        porcentaje->setText(QString::number(tarea.porcentaje().value_or(0)) + QLatin1Char('%'));
        detalleCorto->setText(tarea.detalle());
        detalleCorto->update();
        const auto queda = tarea.tiempoRestante();
        restante->setVisible(queda.has_value());
        // "un minuto" and "una hora" are one; everything else is more.
        const bool una = queda && (queda->startsWith(QLatin1String("un ")) || queda->startsWith(QLatin1String("una ")));
        // So "un minuto" gives "queda un minuto", and "5 minutos" gives "quedan 5 minutos".
        restanteTexto->setText(queda ? (una ? QStringLiteral("queda ") : QStringLiteral("quedan ")) + *queda
                                     : QString());
    } else {
        detalleLargo->setText(tarea.detalle());
    }

    abrirCarpeta->setVisible(tarea.carpetaResultado().has_value() && !enMarcha);
    detalles->setVisible(!tarea.registro().isEmpty());
    detalles->setText(registroAbierto ? QStringLiteral("Ocultar detalles") : QStringLiteral("Ver detalles"));

    // The box is filled only while it is open; lines that come while it is closed are read from
    // the task when it opens.
    caja->setVisible(registroAbierto);
    if (registroAbierto)
        llenarRegistro();
}

void PanelTarea::alternarRegistro()
{
    registroAbierto = !registroAbierto;
    if (registroAbierto) {
        // The box opens at the first line.
        lineasMostradas.clear();
        // Box and `lineasMostradas` are emptied together: the list must name exactly the lines in
        // the box, or the next fill would add to the wrong text.
        registro->clear();
    }
    releer();
    if (registroAbierto)
        registro->verticalScrollBar()->setValue(0);
}

void PanelTarea::cerrarAviso()
{
    tarea.cerrarAviso();
    // The log is closed too, so the panel does not come back with it open.
    registroAbierto = false;
    releer();
}

void PanelTarea::llenarRegistro()
{
    const QStringList lineas = tarea.registro();
    // releer() comes here every second while the log is open; with no new lines the text is left
    // alone.
    if (lineas == lineasMostradas)
        return;
    // Lines are added where the reader is not looking: the box keeps its place.
    QScrollBar *desplazamiento = registro->verticalScrollBar();
    const int donde = desplazamiento->value();

    qsizetype desde = 0;
    // With "a", "b" shown and "a", "b", "c" in the task, only "c" is added. If the shown lines are
    // not the start of the new list, as when a log begins afresh, the box is emptied and filled
    // from the first line.
    if (lineas.size() > lineasMostradas.size() && !lineasMostradas.isEmpty()
        && lineas.first(lineasMostradas.size()) == lineasMostradas) {
        desde = lineasMostradas.size();
    } else {
        registro->clear();
    }
    QTextBlockFormat formato;
    formato.setBottomMargin(entreLineasRegistro);
    // A cursor of its own, not the widget's, so adding lines does not disturb what the reader has
    // selected.
    QTextCursor cursor(registro->document());
    cursor.movePosition(QTextCursor::End);
    for (qsizetype i = desde; i < lineas.size(); ++i) {
        // An emptied document still has one block: the first line takes it, since inserting
        // another would leave a blank line on top.
        if (i == 0)
            cursor.setBlockFormat(formato);
        else
            cursor.insertBlock(formato);
        // Lines come from outside tools: inserted as text, never as markup.
        cursor.insertText(lineas.at(i));
    }
    lineasMostradas = lineas;
    desplazamiento->setValue(donde);
}
