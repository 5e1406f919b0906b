/*
 * Builds the page's three faces once (waiting, empty and figures) and shows one of them at a time,
 * as estado() decides. Coming on screen starts calcular, which takes the folders from the model
 * and hands the count to the background; publicar then stores the result, ends the wait, has
 * repasar switch faces and rebuild the cards, and emits cambiado. colocarTarjetas spreads the
 * cards over the grid, both after a rebuild and on resize, and columnasPuestas lets it skip the
 * work while the number of columns stays the same.
 */
#include "ui/vistas/paginas/VistaResumen.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/CuentaDatos.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/paginas/ConQuienHablas.h"
#include "ui/vistas/Rotulo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One card: symbol, figure and caption on the control background.
class TarjetaCifra : public QWidget
{
public:
    explicit TarjetaCifra(const Cifra &c)
    {
        setObjectName(QStringLiteral("tarjeta"));
        auto *pila = new QVBoxLayout(this);
        pila->setContentsMargins(16, 16, 16, 16);
        pila->setSpacing(8);
        pila->addWidget(Rotulo::simbolo(c.icono, c.color, 22), 0, Qt::AlignLeft);
        QFont grande = Letra::sistema(28, QFont::Bold);
        auto *valor = Rotulo::texto(c.valor, grande, Colores::texto());
        valor->setObjectName(QStringLiteral("valor"));
        pila->addWidget(valor);
        auto *etiqueta = Rotulo::texto(c.etiqueta, Letra::pequena(), Colores::textoSecundario());
        etiqueta->setObjectName(QStringLiteral("etiqueta"));
        pila->addWidget(etiqueta);
        // The fixed height keeps a card as tall as its content, while its width follows the grid
        // column.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // A parent paints before its children, so the rounded background ends up under the symbol and
    // the two texts.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(forma, Colores::fondoControl());
    }
};

} // namespace

VistaResumen::VistaResumen(Modelo &modelo, QWidget *padre) : QWidget(padre), m(modelo)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(18);

    auto *cabecera = new QVBoxLayout;
    cabecera->setSpacing(3);
    cabecera->addWidget(Rotulo::texto(QStringLiteral("Tu iPhone en números"), Letra::titulo(), Colores::texto()));
    auto *explica = Rotulo::texto(QStringLiteral("Un resumen de todo lo que tienes copiado en el ordenador. Sale de tus ficheros reales, "
                                         "no de ninguna estimación."),
                          Letra::pequena(), Colores::textoSecundario());
    explica->setWordWrap(true);
    cabecera->addWidget(explica);
    pila->addLayout(cabecera);

    contando = new QWidget;
    contando->setObjectName(QStringLiteral("contando"));
    contando->setMinimumHeight(140);
    auto *filaContando = new QHBoxLayout(contando);
    filaContando->setSpacing(10);
    filaContando->addStretch();
    indicador = new IndicadorEspera(18);
    filaContando->addWidget(indicador);
    filaContando->addWidget(Rotulo::texto(QStringLiteral("Contando…"), Letra::normal(), Colores::textoSecundario()));
    filaContando->addStretch();
    pila->addWidget(contando);

    vacio = new QWidget;
    vacio->setObjectName(QStringLiteral("vacio"));
    vacio->setMinimumHeight(160);
    auto *columnaVacio = new QVBoxLayout(vacio);
    columnaVacio->setSpacing(8);
    columnaVacio->addStretch();
    columnaVacio->addWidget(Rotulo::simbolo(QStringLiteral("tray"), Colores::textoSecundario(), 40), 0, Qt::AlignHCenter);
    columnaVacio->addWidget(Rotulo::texto(QStringLiteral("Todavía no has copiado nada"), Letra::normal(), Colores::textoSecundario()),
                            0, Qt::AlignHCenter);
    columnaVacio->addWidget(Rotulo::texto(QStringLiteral("Copia las fotos y saca tus datos, y aquí verás el resumen."),
                                  Letra::pequena(), Colores::textoTerciario()),
                            0, Qt::AlignHCenter);
    columnaVacio->addStretch();
    pila->addWidget(vacio);

    cifrasVista = new QWidget;
    cifrasVista->setObjectName(QStringLiteral("cifras"));
    auto *columnaCifras = new QVBoxLayout(cifrasVista);
    columnaCifras->setContentsMargins(0, 0, 0, 0);
    columnaCifras->setSpacing(18);
    rejilla = new QGridLayout;
    rejilla->setSpacing(espacio);
    columnaCifras->addLayout(rejilla);
    ranking = new ConQuienHablas;
    columnaCifras->addWidget(ranking);
    pila->addWidget(cifrasVista);
    pila->addStretch();

    // esperando is still true here, so this shows the waiting face and returns before touching any
    // card. It has to come after the three faces are created, because it sets the visibility of
    // each.
    repasar();
}

ResumenDatos VistaResumen::contar(const QString &datos, const QString &fotos, const QString &base)
{
    return CuentaDatos::contar(datos, fotos, base);
}

QString VistaResumen::fmt(qint64 n)
{
    return Formato::miles(n);
}

QList<Cifra> VistaResumen::cifras(const ResumenDatos &r)
{
    return {
        {QStringLiteral("photo.fill"), fmt(r.fotos), QStringLiteral("fotos"), QColor(0x2A78D6)},
        {QStringLiteral("video.fill"), fmt(r.videos), QStringLiteral("vídeos"), QColor(0xEB6834)},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), fmt(r.mensajes), QStringLiteral("mensajes"), QColor(0x1BAF7A)},
        {QStringLiteral("person.2.fill"), fmt(r.chats), QStringLiteral("conversaciones"), QColor(0x8B5CF6)},
        {QStringLiteral("person.crop.circle.fill"), fmt(r.contactos), QStringLiteral("contactos"), QColor(0x0EA5E9)},
        {QStringLiteral("note.text"), fmt(r.notas), QStringLiteral("notas"), QColor(0xEDA100)},
        {QStringLiteral("calendar"), fmt(r.citas), QStringLiteral("citas"), QColor(0xEF4444)},
        // The one size text of the application: the same bytes read alike here and in "Mis datos".
        {QStringLiteral("internaldrive.fill"), Formato::tamanoDeAlgo(r.bytesTotales), QStringLiteral("copiado en el ordenador"),
         QColor(0x64748B)},
    };
}

int VistaResumen::columnasPara(int ancho)
{
    // n columns need n * 150 + (n - 1) * 14 pixels, which is the same as n <= (ancho + 14) / 164.
    // At 642 pixels that is 656 / 164 = 4 columns; at 641 the integer division gives 3. The floor
    // of 1 covers widths under 150 and keeps colocarTarjetas from dividing by zero.
    return std::max(1, (ancho + espacio) / (anchoColumna + espacio));
}

VistaResumen::Estado VistaResumen::estado() const
{
    if (esperando)
        return Estado::contando;
    // Widening the first operand makes the whole sum 64-bit. Photos, messages and contacts alone
    // decide: 0 + 0 + 12 shows the cards, while videos, chats, notes and appointments have no say.
    if (qint64(resumen.fotos) + resumen.mensajes + resumen.contactos == 0)
        return Estado::nadaCopiado;
    return Estado::cifras;
}

// The counting lambda holds its own copies of the three paths, so it touches neither the model nor
// this widget while it runs. esperando is not set back to true, which is why a recount leaves the
// present figures on screen.
void VistaResumen::calcular()
{
    // The folders as the model gives them now; the count gets plain paths.
    const QString datos = m.carpetaDatos();
    const QString fotos = m.carpetaFotosParaIA();
    const QString base = m.carpetaBase();
    // A page that has gone drops its result; a later count overwrites an
    // earlier one whichever ends first.
    SegundoPlano::correr(
        this, [datos, fotos, base] { return CuentaDatos::contar(datos, fotos, base); },
        [this](const ResumenDatos &nuevo) { publicar(nuevo); });
}

void VistaResumen::publicar(const ResumenDatos &nuevo)
{
    // Both fields change before repasar because estado() reads them, and the signal goes last so
    // that listeners find the page already up to date.
    resumen = nuevo;
    esperando = false;
    repasar();
    Q_EMIT cambiado();
}

void VistaResumen::repasar()
{
    const Estado e = estado();
    contando->setVisible(e == Estado::contando);
    vacio->setVisible(e == Estado::nadaCopiado);
    cifrasVista->setVisible(e == Estado::cifras);
    if (e != Estado::cifras)
        return;
    // Deleting a widget also takes it out of its layout, so the grid keeps no trace of the old
    // cards; clearing the list drops the dangling pointers.
    qDeleteAll(tarjetas);
    tarjetas.clear();
    for (const Cifra &c : cifras(resumen))
        tarjetas << new TarjetaCifra(c);
    // columnasPara returns at least 1, so 0 matches no real layout and forces the new cards to be
    // placed even when the width has not changed.
    columnasPuestas = 0;
    colocarTarjetas();
    ranking->ponerTop(resumen.top);
    ranking->setVisible(!resumen.top.isEmpty());
}

void VistaResumen::colocarTarjetas()
{
    const int columnas = columnasPara(width());
    if (columnas == columnasPuestas || tarjetas.isEmpty())
        return;
    columnasPuestas = columnas;
    for (QWidget *t : std::as_const(tarjetas))
        rejilla->removeWidget(t);
    // A QGridLayout does not forget columns it once had. Going from 4 columns to 3, the fourth
    // would keep its stretch of 1 and hold a quarter of the width empty.
    for (int c = 0; c < rejilla->columnCount(); ++c)
        rejilla->setColumnStretch(c, 0);
    // Cards added to a page already on screen show with it at once, not on
    // the layout's next pass.
    for (int i = 0; i < tarjetas.size(); ++i) {
        // Row by row: with 3 columns, the card at index 4 goes to row 1, column 1, and eight cards
        // fill rows of 3, 3 and 2.
        rejilla->addWidget(tarjetas[i], i / columnas, i % columnas);
        tarjetas[i]->show();
    }
    for (int c = 0; c < columnas; ++c)
        rejilla->setColumnStretch(c, 1);
}

void VistaResumen::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    calcular();
}

// Resizes that come before the first count find no cards and change nothing; columnasPuestas stays
// at 0 until there is something to place.
void VistaResumen::resizeEvent(QResizeEvent *evento)
{
    QWidget::resizeEvent(evento);
    colocarTarjetas();
}
