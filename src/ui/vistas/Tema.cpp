#include "ui/vistas/Tema.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Teclado.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyleFactory>

namespace {

// Opaque mixes for the palette roles that Fusion paints large areas with; it
// draws its own bevels from Button and Window, which want solid colours.
QColor mezcla(const QColor &arriba, const QColor &abajo)
{
    const qreal a = arriba.alphaF();
    return QColor::fromRgbF(float(arriba.redF() * a + abajo.redF() * (1 - a)),
                            float(arriba.greenF() * a + abajo.greenF() * (1 - a)),
                            float(arriba.blueF() * a + abajo.blueF() * (1 - a)));
}

} // namespace

QPalette Tema::paleta()
{
    const QColor ventana = Colores::fondoVentana();
    const QColor control = Colores::fondoControl();
    const QColor texto = mezcla(Colores::texto(), ventana);
    const QColor secundario = mezcla(Colores::textoSecundario(), ventana);
    const QColor terciario = mezcla(Colores::textoTerciario(), ventana);
    const QColor boton = ventana.lighter(135);

    QPalette p;
    p.setColor(QPalette::Window, ventana);
    p.setColor(QPalette::WindowText, texto);
    p.setColor(QPalette::Base, control);
    p.setColor(QPalette::AlternateBase, control.lighter(115));
    p.setColor(QPalette::ToolTipBase, ventana.lighter(150));
    p.setColor(QPalette::ToolTipText, texto);
    p.setColor(QPalette::PlaceholderText, secundario);
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Button, boton);
    p.setColor(QPalette::ButtonText, texto);
    p.setColor(QPalette::BrightText, Colores::rojo());
    p.setColor(QPalette::Light, boton.lighter(140));
    p.setColor(QPalette::Midlight, boton.lighter(115));
    p.setColor(QPalette::Mid, ventana.darker(130));
    p.setColor(QPalette::Dark, ventana.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, Marca::azul());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, Marca::azul());
    p.setColor(QPalette::LinkVisited, Marca::violeta());

    for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, rol, terciario);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mezcla(Colores::textoTerciario(), ventana));
    p.setColor(QPalette::Disabled, QPalette::Button, ventana.lighter(115));
    return p;
}

void Tema::aplicar(QApplication &aplicacion)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        aplicacion.setStyle(fusion);
    aplicacion.setPalette(paleta());
    // Controls that no page dresses with the font scale use the size of the
    // platform's standard control text.
    aplicacion.setFont(Letra::sistema(13));
    Simbolos::familia();
    Teclado::instalar(aplicacion);
}

void Tema::pintarPeligroso(QAbstractButton *boton)
{
    QPalette p = boton->palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, Colores::rojo());
    p.setColor(QPalette::Inactive, QPalette::ButtonText, Colores::rojo());
    boton->setPalette(p);
}
