/*
 * Shows the photos folder in a rounded box and lets the user change it or go back to the usual
 * one. Data runs in a circle: the buttons only tell the model, and the labels are written again in
 * one place, repasar, when the model signals that it has changed. Choosing a folder is answered
 * through a callback, which may come after the box is gone.
 */
#include "ui/vistas/paginas/CajaCarpetaFotos.h"

#include "core/Modelo.h"
#include "platform/Entorno.h"
#include "platform/vistas/Elegidor.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A one-line label that gives up the middle of its text when it does not fit,
// so that both the start and the last folder of a long path stay readable.
class RutaRecortada : public QLabel
{
public:
    using QLabel::QLabel;

    // A plain QLabel asks for room for its whole text, so a long path would keep the window from
    // narrowing; 40 pixels lets the layout squeeze it.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // Only the painted string is cut, again at each paint for the current width; text() keeps
        // the whole path.
        const QString visible = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, visible);
    }
};

QPushButton *botonPequeno(const QString &texto)
{
    auto *b = new QPushButton(texto);
    b->setFont(Letra::pequena());
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Both ruta and porDefecto must exist before the closing call to repasar, which uses them without
// a check.
CajaCarpetaFotos::CajaCarpetaFotos(Modelo &modelo, QWidget *padre) : QWidget(padre), m(modelo)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(14, 10, 14, 10);
    pila->setSpacing(6);

    auto *cabecera = new QLabel(QStringLiteral("Las fotos de este iPhone se guardan en:"));
    cabecera->setFont(Letra::pequena());
    cabecera->setTextFormat(Qt::PlainText);
    QPalette secundaria = cabecera->palette();
    secundaria.setColor(QPalette::WindowText, Colores::textoSecundario());
    cabecera->setPalette(secundaria);
    pila->addWidget(cabecera);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(10);
    auto *simbolo = new QLabel;
    simbolo->setPixmap(Simbolos::imagen(QStringLiteral("folder"), Colores::textoSecundario(), 16));
    fila->addWidget(simbolo);

    ruta = new RutaRecortada;
    ruta->setObjectName(QStringLiteral("ruta"));
    ruta->setFont(Letra::pequena());
    ruta->setTextFormat(Qt::PlainText);
    ruta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fila->addWidget(ruta, 1);

    auto *cambiarBoton = botonPequeno(QStringLiteral("Cambiar"));
    connect(cambiarBoton, &QPushButton::clicked, this, &CajaCarpetaFotos::cambiar);
    fila->addWidget(cambiarBoton);

    porDefecto = botonPequeno(QStringLiteral("Por defecto"));
    connect(porDefecto, &QPushButton::clicked, this, [this] { m.volverACarpetaPorDefecto(); });
    fila->addWidget(porDefecto);
    pila->addLayout(fila);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m, &Modelo::cambiado, this, &CajaCarpetaFotos::repasar);
    repasar();
}

QString CajaCarpetaFotos::abreviar(const QString &ruta, const QString &home)
{
    // An empty home would match before every slash and at the end, turning "/srv/fotos" into
    // "~/srv~/fotos~".
    if (home.isEmpty() || home == QLatin1String("/"))
        return ruta;
    // Only the whole folder: "/home/ana" is not the start of "/home/anabel".
    QString r = ruta;
    // The home path is escaped so that a dot in it matches only a dot. The lookahead leaves the
    // slash in place: with home "/home/ana", "/home/ana/Fotos" becomes "~/Fotos" and "/home/ana"
    // alone becomes "~".
    r.replace(QRegularExpression(QRegularExpression::escape(home) + QStringLiteral("(?=/|$)")), QStringLiteral("~"));
    return r;
}

QString CajaCarpetaFotos::rutaMostrada() const
{
    return ruta->text();
}

void CajaCarpetaFotos::repasar()
{
    ruta->setText(abreviar(m.carpetaFotos(), Entorno::home()));
    // The tooltip carries the path in full, without "~" or cuts.
    ruta->setToolTip(m.carpetaFotos());
    porDefecto->setVisible(!m.carpetaFotosEsLaDeSiempre());
}

void CajaCarpetaFotos::cambiar()
{
    // The answer may arrive when the box no longer exists, so the callback holds a guarded pointer
    // to it and reaches the model by its own pointer, never through this. An answer with no folder
    // changes nothing.
    QPointer<CajaCarpetaFotos> guarda(this);
    Modelo *modelo = &m;
    Elegidor::actual().carpeta(
        window(),
        {QStringLiteral("¿Dónde quieres guardar las fotos de este iPhone?"), QStringLiteral("Usar esta carpeta"),
         m.carpetaFotos(), {}, {}},
        [guarda, modelo](std::optional<QString> elegida) {
            // The model outlives the box, but not the window that asked.
            if (guarda && elegida)
                modelo->ponerCarpetaFotos(*elegida);
        });
}

void CajaCarpetaFotos::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(forma, Colores::fondoControl());
}
