/*
 * Builds a fixed-size sheet for one gallery item: a heading with name and details, the picture or
 * a placeholder in the middle, and a footer with the copy state and file count. Everything is read
 * from the item once, in the constructor, so a later change to the item does not show. The cross
 * and the "Cerrar" button both only call `alCerrar`; the widget never closes itself, which is left
 * to that function.
 */
#include "photos/vistas/VistaFotoGrande.h"

#include "core/Formato.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Rotulo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The picture fitted whole and centred on near-black; a small thumbnail is
// scaled up as much as the area allows.
class Lienzo : public QWidget
{
public:
    // Inside the initialiser's parentheses `imagen` is the parameter, which hides the member; in
    // the rest of the class it is the member.
    explicit Lienzo(QImage imagen) : imagen(std::move(imagen)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The alpha comes to 229 of 255, so a little of what lies behind still shows through.
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.9)));
        // The smaller of the two ratios wins: a 4000 x 3000 picture in an 800 x 500 area becomes
        // about 667 x 500, leaving some 67 free on each side. It is worked out at each paint, so
        // it follows the widget's current size.
        const QSizeF tam = QSizeF(imagen.size()).scaled(size(), Qt::KeepAspectRatio);
        const QRectF destino((width() - tam.width()) / 2, (height() - tam.height()) / 2, tam.width(), tam.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(destino, imagen);
    }

private:
    QImage imagen;
};

} // namespace

QString VistaFotoGrande::lineaDeTipo(const ElementoGaleria &e)
{
    return e.descripcion() + QStringLiteral(" · ") + Formato::tamanoDeAlgo(e.bytes()) + QStringLiteral(" · carpeta ") + e.carpeta();
}

QString VistaFotoGrande::cuentaDeArchivos(qsizetype n)
{
    return Formato::concuerda(n, "%n archivo en el iPhone", "%n archivos en el iPhone");
}

VistaFotoGrande::VistaFotoGrande(const ElementoGaleria &e, const std::optional<QImage> &imagen, Modelo &,
                                 std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre)
{
    setFixedSize(kAncho, kAlto);
    auto *pila = new QVBoxLayout(this);
    // No margins here, so that the picture reaches the edges; heading and footer bring their own.
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);

    // The layouts and most widgets are created without a parent; they pass to this widget once
    // their layout is added to `pila`, and are destroyed with it.
    auto *cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(20, 14, 20, 14);
    auto *nombres = new QVBoxLayout;
    nombres->setSpacing(2);
    auto *nombre = Rotulo::texto(e.nombre(), Letra::seccion(), Colores::texto());
    nombre->setObjectName(QStringLiteral("nombre"));
    nombres->addWidget(nombre);
    auto *tipo = Rotulo::texto(lineaDeTipo(e), Letra::pequena(), Colores::textoSecundario());
    tipo->setObjectName(QStringLiteral("tipo"));
    nombres->addWidget(tipo);
    cabeza->addLayout(nombres);
    cabeza->addStretch(1);
    auto *cruz = new QToolButton;
    cruz->setObjectName(QStringLiteral("cruz"));
    cruz->setAutoRaise(true);
    cruz->setIcon(Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario()));
    cruz->setIconSize(QSize(21, 21));
    cruz->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The function is captured by copy because the click comes long after the constructor's
    // argument has gone. It may be empty, and calling an empty `std::function` throws, hence the
    // test.
    connect(cruz, &QToolButton::clicked, this, [alCerrar] { if (alCerrar) alCerrar(); });
    cabeza->addWidget(cruz);
    pila->addLayout(cabeza);

    // A missing picture and a null one are treated alike: both lead to the placeholder. Either
    // widget gets the stretch of 1, so it takes the height left over and the footer stays at the
    // bottom.
    if (imagen && !imagen->isNull()) {
        auto *lienzo = new Lienzo(*imagen);
        lienzo->setObjectName(QStringLiteral("imagen"));
        pila->addWidget(lienzo, 1);
    } else {
        auto *vacio = new QWidget;
        vacio->setObjectName(QStringLiteral("sinImagen"));
        auto *columna = new QVBoxLayout(vacio);
        columna->setSpacing(10);
        // This stretch and its equal below the text keep the symbol and the notice centred
        // vertically.
        columna->addStretch(1);
        columna->addWidget(Rotulo::simbolo(e.icono(), Colores::textoSecundario(), 50), 0, Qt::AlignHCenter);
        auto *aviso = Rotulo::texto(QStringLiteral("Todavía no se ha preparado la vista de esta"), Letra::normal(),
                            Colores::textoSecundario());
        columna->addWidget(aviso, 0, Qt::AlignHCenter);
        columna->addStretch(1);
        pila->addWidget(vacio, 1);
    }

    auto *pie = new QHBoxLayout;
    pie->setContentsMargins(20, 13, 20, 13);
    pie->setSpacing(12);
    // One colour for both symbol and sentence, so the two cannot disagree about the state.
    const QColor color = e.copiado() ? Colores::verde() : Colores::naranja();
    pie->addWidget(Rotulo::simbolo(e.copiado() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle"),
                           color, 16));
    auto *estado = Rotulo::texto(e.copiado() ? QStringLiteral("Ya está copiada en el ordenador")
                                     : QStringLiteral("NO está copiada en el ordenador"),
                         Letra::pequena(), color);
    estado->setObjectName(QStringLiteral("estado"));
    pie->addWidget(estado);
    pie->addStretch(1);
    // Counts the item's files, not items: one that holds two files is counted as 2.
    auto *cuenta = Rotulo::texto(cuentaDeArchivos(e.ficheros.size()), Letra::pequena(), Colores::textoSecundario());
    cuenta->setObjectName(QStringLiteral("cuenta"));
    pie->addWidget(cuenta);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"));
    cerrar->setFont(Letra::normal());
    // Inside a dialog, this lets Return press the button.
    cerrar->setDefault(true);
    cerrar->setAutoDefault(true);
    connect(cerrar, &QPushButton::clicked, this, [alCerrar] { if (alCerrar) alCerrar(); });
    pie->addWidget(cerrar);
    pila->addLayout(pie);
}
