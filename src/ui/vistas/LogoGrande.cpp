#include "ui/vistas/LogoGrande.h"

#include "ui/Marca.h"
#include "ui/Simbolos.h"
#include "ui/vistas/PintarLogo.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal radioRelativo = 0.22;
constexpr qreal simboloRelativo = 0.8;
const char *const simboloSinLogo = "lock.shield";

} // namespace

LogoGrande::LogoGrande(qreal lado, QWidget *padre) : QWidget(padre), ladoLogo(lado)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Brezal"));
    if (PintarLogo::hay()) {
        // The glow reaches beyond the square; the effect draws it outside the
        // widget's own rectangle, as a shadow does.
        auto *brillo = new QGraphicsDropShadowEffect(this);
        QColor azul = Marca::azul();
        azul.setAlphaF(0.45f);
        brillo->setColor(azul);
        brillo->setBlurRadius(24);
        brillo->setOffset(0, 8);
        setGraphicsEffect(brillo);
    }
}

qreal LogoGrande::lado() const
{
    return ladoLogo;
}

// For 96 this gives a square of 96 and a corner radius of 21.12.
PintarLogo::Medida LogoGrande::medida(qreal lado)
{
    // As paintEvent draws it with a logo: its size hint's square.
    return {std::ceil(lado), lado * radioRelativo};
}

QSize LogoGrande::sizeHint() const
{
    const qreal l = PintarLogo::hay() ? ladoLogo : ladoLogo * simboloRelativo;
    const int entero = int(std::ceil(l));
    return {entero, entero};
}

QSize LogoGrande::minimumSizeHint() const
{
    return sizeHint();
}

void LogoGrande::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF tamano = sizeHint();
    const QRectF cuadro(QPointF((width() - tamano.width()) / 2, (height() - tamano.height()) / 2), tamano);
    if (PintarLogo::hay())
        PintarLogo::recortado(p, cuadro, ladoLogo * radioRelativo, logoEscalado);
    else
        Simbolos::pintar(p, cuadro, QString::fromLatin1(simboloSinLogo), Marca::azul());
}
