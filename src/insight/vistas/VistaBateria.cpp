/*
 * Lays out one reading of the iPhone's battery: verdict, charge, health, detail cells and the
 * history of its health. The data is fixed at construction and the sheet is built once, with
 * nothing that refreshes it later. The constructor stacks the header over a scrolling body put
 * together by resumen(), detalles() and historia(). Those take their texts, colours and bar widths
 * from functions such as celdas(), colorCiclos() and anchoBarra(), which work from their arguments
 * alone, while the small widgets at the top only draw what they are given.
 */
#include "insight/vistas/VistaBateria.h"

#include "core/Color.h"
#include "core/Formato.h"
#include "insight/vistas/DibujoBateria.h"
#include "insight/vistas/PiezasDeHoja.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/DisposicionRejilla.h"
#include "ui/vistas/LineaRecortada.h"
#include "ui/vistas/TiraAviso.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using PiezasDeHoja::etiqueta;
using PiezasDeHoja::recortada;

namespace {

constexpr quint32 kRojo = 0xE34948;
constexpr quint32 kAmbar = 0xEDA100;
constexpr quint32 kAzul = 0x2A78D6;

// A block on the control background with rounded corners.
class Bloque : public QWidget
{
public:
    Bloque(qreal radio, QWidget *padre = nullptr) : QWidget(padre), radio(radio) {}

protected:
    // The widget's own background stays unpainted outside the rounded shape, so the corners show
    // what lies behind.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), radio, radio);
        p.fillPath(forma, Colores::fondoControl());
    }

private:
    qreal radio;
};

// A track with its fill, both rounded, centred in the widget's height.
class Pista : public QWidget
{
public:
    // relleno turns the track's width into the fill's width. It is a function and not a number
    // because the width is known only when painting and changes as the sheet is resized.
    Pista(std::function<qreal(qreal)> relleno, QColor color, qreal opacidad, int altoPista, int alto, QWidget *padre = nullptr)
        : QWidget(padre), relleno(std::move(relleno)), color(std::move(color)), opacidad(opacidad), altoPista(altoPista)
    {
        setFixedHeight(alto);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the spare height goes above the track: a track of 13 in a widget of 16 starts at
        // 1.5.
        const qreal y = (height() - altoPista) / 2.0;
        QPainterPath pista;
        pista.addRoundedRect(QRectF(0, y, width(), altoPista), 4, 4);
        p.fillPath(pista, Colores::conOpacidad(Colores::texto(), opacidad));
        const qreal ancho = relleno(width());
        // A fill of zero or less draws nothing and leaves the bare track. This happens in the
        // history at 0%, while anchoBarra gives at least 5.
        if (ancho <= 0)
            return;
        QPainterPath lleno;
        lleno.addRoundedRect(QRectF(0, y, ancho, altoPista), 4, 4);
        p.fillPath(lleno, color);
    }

private:
    std::function<qreal(qreal)> relleno;
    QColor color;
    qreal opacidad;
    int altoPista;
};

// A title and its figures over a track. valor is a fraction, where 1 means a full track;
// anchoBarra limits it, so the caller does not have to.
QWidget *barra(const QString &titulo, double valor, const QColor &color, const QString &texto, QWidget *padre)
{
    auto *w = new QWidget(padre);
    w->setObjectName(QStringLiteral("barra"));
    auto *columna = new QVBoxLayout(w);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(3);
    auto *linea = new QHBoxLayout;
    linea->addWidget(etiqueta(titulo, Letra::pequena(), Colores::textoSecundario(), w));
    // The figures keep their own width; only the gap between them and the
    // title gives way. With a stretch of their own they would share the
    // room with the gap and be cut well before it ran out.
    linea->addStretch(1);
    linea->addWidget(recortada(texto, Letra::pequena(), Colores::textoSecundario(), w));
    columna->addLayout(linea);
    // valor is captured by copy, because the function is called on each repaint, long after
    // barra() has returned.
    auto *pista = new Pista([valor](qreal ancho) { return VistaBateria::anchoBarra(ancho, valor); }, color, 0.08, 13, 16, w);
    columna->addWidget(pista);
    // As wide as its title and figures ask for, never narrower than the
    // track; only a figure far beyond a phone's gives way.
    w->setMinimumWidth(330);
    return w;
}

// Builds one box of the details grid: symbol and title, then the value, then a note.
QWidget *celda(const VistaBateria::Celda &c, QWidget *padre)
{
    auto *w = new Bloque(12, padre);
    w->setObjectName(QStringLiteral("celda"));
    auto *columna = new QVBoxLayout(w);
    columna->setContentsMargins(15, 12, 15, 12);
    columna->setSpacing(4);
    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(5);
    auto *simbolo = new QLabel(w);
    simbolo->setPixmap(Simbolos::imagen(c.simbolo, Colores::textoSecundario(), 15));
    arriba->addWidget(simbolo);
    arriba->addWidget(recortada(c.titulo, Letra::pequena(), Colores::textoSecundario(), w), 1);
    columna->addLayout(arriba);
    // The engine's figures may be of any size: the value is cut, the grid
    // keeps its columns inside the sheet.
    QLabel *valor = recortada(c.valor, Letra::sistema(21, QFont::DemiBold), Colores::texto(), w);
    valor->setObjectName(QStringLiteral("valor"));
    // The tooltip and the accessible name carry the whole value, since the label itself may show
    // it cut.
    valor->setToolTip(c.valor);
    columna->addWidget(valor);
    QLabel *nota = etiqueta(c.nota, Letra::sistema(11), Colores::textoTerciario(), w);
    nota->setWordWrap(true);
    // Cells of a row are as tall as each other when no note takes more
    // than two lines.
    nota->setMinimumHeight(2 * QFontMetrics(nota->font()).lineSpacing());
    columna->addWidget(nota);
    columna->addStretch(1);
    w->setAccessibleName(c.titulo + QStringLiteral(": ") + c.valor);
    return w;
}

} // namespace

// A missing history becomes an empty one in historial, so historialLeido keeps the difference:
// without it, historia() could not tell an unreadable history from one with no points yet.
VistaBateria::VistaBateria(DatosBateria datos, std::optional<DatosBateria::Historial> puntos, std::function<void()> cerrar,
                           QWidget *padre)
    : QWidget(padre), d(std::move(datos)), historialLeido(puntos.has_value()), historial(std::move(puntos).value_or(DatosBateria::Historial())),
      alCerrar(std::move(cerrar))
{
    setMinimumSize(anchoMinimo, altoMinimo);
    resize(840, 720);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(cabecera());

    auto *zona = new QScrollArea(this);
    zona->setObjectName(QStringLiteral("cuerpo"));
    zona->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the area and there is no horizontal bar, so anything wider
    // than the sheet would be out of reach. Figures of unknown length are therefore made with
    // recortada.
    zona->setWidgetResizable(true);
    zona->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zona->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget below gives it to the scroll area, once its layout is in
    // place.
    auto *contenido = new QWidget;
    contenido->setAutoFillBackground(false);
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(26, 0, 26, 24);
    columna->setSpacing(24);
    // resumen(), detalles() and historia() return widgets without a parent, and adding them to
    // this layout makes contenido their owner.
    columna->addWidget(resumen());
    // The strip is added only when tocaCambiarla() holds, the same test by which textoAviso
    // returns a text that is not empty.
    if (d.tocaCambiarla()) {
        auto *tira = new TiraAviso(textoAviso(d), contenido);
        tira->setObjectName(QStringLiteral("aviso"));
        columna->addWidget(tira);
    }
    columna->addWidget(etiqueta(QStringLiteral("Los detalles"), Letra::seccion(), Colores::texto(), contenido));
    columna->addWidget(detalles());
    columna->addWidget(historia());
    QLabel *final = etiqueta(QStringLiteral("Los ciclos son la medida que de verdad envejece una batería: cada 1.000 ciclos "
                                            "completos se considera el final de su vida útil. Apple la cambia en garantía si "
                                            "baja del 80% antes de tiempo."),
                             Letra::pequena(), Colores::textoSecundario(), contenido);
    final->setWordWrap(true);
    columna->addWidget(final);
    columna->addStretch(1);
    zona->setWidget(contenido);
    pila->addWidget(zona, 1);
}

QWidget *VistaBateria::cabecera()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(26, 22, 26, 16);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(3);
    columna->addWidget(etiqueta(QStringLiteral("La batería de tu iPhone"), Letra::titulo(), Colores::texto(), w));
    QLabel *veredicto = etiqueta(d.veredicto(), Letra::normal(), d.color(), w);
    veredicto->setObjectName(QStringLiteral("veredicto"));
    columna->addWidget(veredicto);
    fila->addLayout(columna, 1);
    auto *cruz = PiezasDeHoja::cruz(w, [this] {
        // An empty std::function throws when called, so a sheet without a close action is tested
        // for.
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(cruz, 0, Qt::AlignTop);
    return w;
}

// Two columns with a line between them: the battery drawing with its charge on the left, the
// health and its two bars on the right.
QWidget *VistaBateria::resumen()
{
    auto *w = new Bloque(16);
    w->setObjectName(QStringLiteral("resumen"));
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(22, 22, 22, 22);
    fila->setSpacing(26);

    auto *izquierda = new QVBoxLayout;
    izquierda->setSpacing(10);
    auto *glifo = new DibujoBateria(d.actual, d.cargando, colorGlifo(d), 200, w);
    izquierda->addWidget(glifo, 0, Qt::AlignHCenter);
    QLabel *carga = recortada(QString::number(d.actual) + QStringLiteral("%"), Letra::sistema(34, QFont::Bold), Colores::texto(), w);
    carga->setAlignment(Qt::AlignCenter);
    // The same 200 as the drawing above, so that a very long figure cannot widen the column.
    carga->setMaximumWidth(200);
    carga->setObjectName(QStringLiteral("carga"));
    izquierda->addWidget(carga, 0, Qt::AlignHCenter);
    QLabel *estado = etiqueta(estadoCarga(d), Letra::pequena(), Colores::textoSecundario(), w);
    estado->setObjectName(QStringLiteral("estado"));
    izquierda->addWidget(estado, 0, Qt::AlignHCenter);
    fila->addLayout(izquierda);

    fila->addWidget(PiezasDeHoja::linea(w, 120), 0, Qt::AlignVCenter);

    auto *derecha = new QVBoxLayout;
    derecha->setSpacing(8);
    derecha->addStretch(1);
    derecha->addWidget(etiqueta(QStringLiteral("Salud"), Letra::pequena(), Colores::textoSecundario(), w));
    auto *salud = new QHBoxLayout;
    salud->setSpacing(8);
    QLabel *cifra = recortada(QString::number(d.salud()) + QStringLiteral("%"), Letra::sistema(44, QFont::Bold), d.color(), w);
    cifra->setMaximumWidth(200);
    cifra->setObjectName(QStringLiteral("salud"));
    // Aligned by baseline so that the large figure and the small words beside it stand on the same
    // line.
    salud->addWidget(cifra, 0, Qt::AlignBaseline);
    salud->addWidget(etiqueta(QStringLiteral("de cuando era nueva"), Letra::pequena(), Colores::textoSecundario(), w), 0,
                     Qt::AlignBaseline);
    salud->addStretch(1);
    derecha->addLayout(salud);
    // Health is a percentage and the bar wants a fraction: 87 becomes 0.87. The second bar gets
    // vidaGastada() as it comes.
    derecha->addWidget(barra(QStringLiteral("Capacidad que le queda"), double(d.salud()) / 100.0, d.color(),
                             QString::number(d.maxima) + QStringLiteral(" de ") + QString::number(d.disenio)
                                 + QStringLiteral(" mAh"),
                             w));
    derecha->addWidget(barra(QStringLiteral("Ciclos de carga gastados"), d.vidaGastada(), colorCiclos(d),
                             Formato::concuerda(d.ciclos, QStringLiteral("%n ciclo"), QStringLiteral("%n ciclos")), w));
    derecha->addStretch(1);
    fila->addLayout(derecha);
    fila->addStretch(1);
    return w;
}

// The number of cells depends on the data, so the grid is filled from whatever celdas() returns.
QWidget *VistaBateria::detalles()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("detalles"));
    auto *rejilla = new DisposicionRejilla(195, 12, w);
    for (const Celda &c : celdas(d))
        rejilla->addWidget(celda(c, w));
    return w;
}

// Returns a widget in each of three cases: a warning when the history could not be read, a hint
// when it has fewer than two points, and otherwise one row for each recent point. The unreadable
// case must be tested first, because its historial is empty too and would pass for a short one.
QWidget *VistaBateria::historia()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("historia"));
    auto *columna = new QVBoxLayout(w);
    columna->setContentsMargins(0, 0, 0, 0);
    // One line instead of the points.
    auto nota = [w, columna](const QString &texto, const QColor &color, const QString &nombre) {
        QLabel *l = etiqueta(texto, Letra::pequena(), color, w);
        l->setObjectName(nombre);
        l->setWordWrap(true);
        columna->addWidget(l);
        return w;
    };
    // Unreadable is not "no history yet": the person is told it is there.
    if (!historialLeido)
        return nota(QStringLiteral("No he podido leer el historial de salud de la batería: está dañado o no se deja "
                                   "leer. No lo he tocado."),
                    Colores::naranja(), QStringLiteral("historiaIlegible"));
    // A single point shows no change over time, so the list starts at two.
    if (historial.size() < 2)
        return nota(QStringLiteral("Vuelve a mirar la batería de vez en cuando y aquí verás cómo va bajando con los "
                                   "meses."),
                    Colores::textoSecundario(), QStringLiteral("sinHistoria"));
    columna->setSpacing(24);
    columna->addWidget(etiqueta(QStringLiteral("Cómo va bajando"), Letra::seccion(), Colores::texto(), w));
    auto *filas = new QVBoxLayout;
    filas->setSpacing(8);
    // The rows share the colour of the present health; it does not vary with the health of each
    // point.
    const QColor color = d.color();
    for (const auto &[fecha, salud] : ultimos(historial)) {
        auto *fila = new QWidget(w);
        fila->setObjectName(QStringLiteral("punto"));
        auto *enFila = new QHBoxLayout(fila);
        enFila->setContentsMargins(0, 0, 0, 0);
        enFila->setSpacing(12);
        QLabel *dia = recortada(fecha, Letra::normal(), Colores::texto(), fila);
        dia->setObjectName(QStringLiteral("fecha"));
        dia->setToolTip(fecha);
        dia->setFixedWidth(110);
        enFila->addWidget(dia);
        // Before C++20 a lambda cannot capture a structured binding, and this one outlives the
        // loop, so it keeps its own copy of the number.
        const qint64 s = salud;
        enFila->addWidget(new Pista([s](qreal ancho) { return VistaBateria::anchoHistorial(ancho, s); }, color, 0.07, 15, 18, fila),
                          1);
        QLabel *cuanto = recortada(QString::number(salud) + QStringLiteral("%"), Letra::normal(),
                                  Colores::texto(), fila);
        // Fixed widths for the date and the percentage leave the tracks with equal length, so
        // their fills can be compared from row to row.
        cuanto->setFixedWidth(50);
        cuanto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        enFila->addWidget(cuanto);
        filas->addWidget(fila);
    }
    columna->addLayout(filas);
    return w;
}

// The order of the tests decides when several flags are set. Charging comes first, so a full
// battery that is still charging reads "Cargando". A full battery that is unplugged skips the
// second test and ends as "Con batería".
QString VistaBateria::estadoCarga(const DatosBateria &d)
{
    if (d.cargando)
        return QStringLiteral("Cargando");
    if (d.llena && d.enchufado)
        return QStringLiteral("Llena y enchufada");
    if (d.enchufado)
        return QStringLiteral("Enchufada");
    return QStringLiteral("Con batería");
}

// A charge of 20 or less is drawn in red whatever the health; from 21 up the drawing takes the
// health colour.
QColor VistaBateria::colorGlifo(const DatosBateria &d)
{
    return d.actual <= 20 ? Color::hex(kRojo) : d.color();
}

// The colour changes above 80% of 1000 cycles: 800 gives exactly 0.8 and stays blue, 801 turns
// amber.
QColor VistaBateria::colorCiclos(const DatosBateria &d)
{
    return double(d.ciclos) / 1000.0 > 0.8 ? Color::hex(kAmbar) : Color::hex(kAzul);
}

// Turns the reading into cells, in the order in which the grid shows them. There are seven, or
// eight when the remaining time is usable.
QList<VistaBateria::Celda> VistaBateria::celdas(const DatosBateria &d)
{
    const auto numero = [](qint64 n) { return QString::number(n); };
    // The temperature comes in hundredths of a degree: 3150 gives 31.5. The note changes only
    // above 40, so 4000 is still "Normal". The voltage below is divided by 1000 in the same way,
    // and 4120 is shown as 4.12 V with two decimals.
    const double grados = d.temperatura / 100.0;
    QList<Celda> r{
        {QStringLiteral("Ciclos de carga"), QStringLiteral("arrow.triangle.2.circlepath"), numero(d.ciclos),
         QStringLiteral("Cada vez que gastas el equivalente a una carga entera")},
        {QStringLiteral("Capacidad hoy"), QStringLiteral("bolt.batteryblock"),
         numero(d.maxima) + QStringLiteral(" mAh"), QStringLiteral("Lo que admite ahora")},
        {QStringLiteral("Capacidad de fábrica"), QStringLiteral("sparkles"), numero(d.disenio) + QStringLiteral(" mAh"),
         QStringLiteral("Lo que admitía de nueva")},
        {QStringLiteral("Ha perdido"), QStringLiteral("arrow.down.right"), numero(d.perdido()) + QStringLiteral(" mAh"),
         QStringLiteral("La diferencia entre las dos")},
        {QStringLiteral("Temperatura"), QStringLiteral("thermometer.medium"),
         Formato::conDecimales(grados, 1) + QStringLiteral(" °C"),
         grados > 40 ? QStringLiteral("Está caliente") : QStringLiteral("Normal")},
        {QStringLiteral("Voltaje"), QStringLiteral("waveform.path.ecg"),
         Formato::conDecimales(d.voltaje / 1000.0, 2) + QStringLiteral(" V"),
         QStringLiteral("Lo normal es entre 3,6 y 4,4")},
    };
    // Zero, negative and very large minutes give no cell at all. Inside the range the minutes are
    // split by 60: 125 reads "2 h 5 min", and the upper limit of 9999 reads "166 h 39 min".
    if (d.minutosRestantes >= 1 && d.minutosRestantes <= 9999)
        r.append({QStringLiteral("Aguantaría"), QStringLiteral("hourglass"),
                  numero(d.minutosRestantes / 60) + QStringLiteral(" h ") + numero(d.minutosRestantes % 60)
                      + QStringLiteral(" min"),
                  QStringLiteral("Al ritmo de uso de ahora")});
    r.append({QStringLiteral("Fallos de conexión"), QStringLiteral("cable.connector"), numero(d.desconexiones),
              d.desconexiones == 0 ? QStringLiteral("Ninguno: la batería hace buen contacto")
                                   : QStringLiteral("Ha perdido contacto alguna vez")});
    return r;
}

// Empty when the battery does not need changing, so it can be called for any reading.
QString VistaBateria::textoAviso(const DatosBateria &d)
{
    if (!d.tocaCambiarla())
        return {};
    return QStringLiteral("Por debajo del 80% Apple considera que la batería está agotada y la cambia. La tuya está al ")
           + QString::number(d.salud()) + QStringLiteral("%.");
}

// Keeps the last 12 points in their order. With 15 points it starts at index 3; with 5, the
// subtraction gives -7 and max raises it to 0, so the whole history is kept. qsizetype is signed,
// which lets the difference go below zero instead of wrapping round.
DatosBateria::Historial VistaBateria::ultimos(const DatosBateria::Historial &historial)
{
    return historial.mid(std::max<qsizetype>(0, historial.size() - 12));
}

// Limits the value to between 0 and 1 and never returns less than 5, so an empty bar still shows a
// stub. On a track of 330, 0.5 gives 165, 0.01 would give 3.3 and becomes 5, and 1.4 gives the
// full 330.
qreal VistaBateria::anchoBarra(qreal ancho, double valor)
{
    // A value that is not a number shows the stub, like 0.
    const double v = valor > 0 ? std::min(valor, 1.0) : 0.0;
    return std::max(5.0, ancho * v);
}

// The health is limited to 0 to 100 before scaling, so the fill never leaves its track: on a width
// of 300, 87 gives 261 and 120 gives 300. Unlike anchoBarra there is no minimum, and 0 gives no
// fill.
qreal VistaBateria::anchoHistorial(qreal ancho, qint64 salud)
{
    return ancho * double(std::clamp<qint64>(salud, 0, 100)) / 100.0;
}
