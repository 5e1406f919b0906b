#include "ui/vistas/Tema.h"

#include "core/PrimerMarco.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/PintarAqui.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Teclado.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

// A standard icon of the style, read from its file the first time it is
// drawn or measured.
class IconoAlUsarlo : public QIconEngine
{
public:
    explicit IconoAlUsarlo(QStyle::StandardPixmap cual) : cual(cual) {}

    void paint(QPainter *pintor, const QRect &caja, QIcon::Mode modo, QIcon::State estado) override
    {
        icono().paint(pintor, caja, Qt::AlignCenter, modo, estado);
    }
    QPixmap pixmap(const QSize &tamano, QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().pixmap(tamano, modo, estado);
    }
    QPixmap scaledPixmap(const QSize &tamano, QIcon::Mode modo, QIcon::State estado, qreal escala) override
    {
        return icono().pixmap(tamano, escala, modo, estado);
    }
    QSize actualSize(const QSize &tamano, QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().actualSize(tamano, modo, estado);
    }
    QList<QSize> availableSizes(QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().availableSizes(modo, estado);
    }
    // Asked as the button is laid out: the style's own icons are always there.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("IconoAlUsarlo"); }
    QIconEngine *clone() const override { return new IconoAlUsarlo(cual); }

private:
    const QIcon &icono()
    {
        if (!leido) {
            // The style of the moment, not one kept: the application's may
            // have changed since.
            QStyle *estilo = QApplication::style();
            if (auto *proxy = qobject_cast<QProxyStyle *>(estilo))
                estilo = proxy->baseStyle();
            real = estilo->standardIcon(cual);
            leido = true;
        }
        return real;
    }

    QStyle::StandardPixmap cual;
    bool leido = false;
    QIcon real;
};

// Fusion, save that the arrow a menu bar shows when its menus do not fit is
// read when it is first drawn: every menu bar asks for it as it is built,
// before the window's first frame, and the file it comes from makes Qt's image
// reader load every image plugin and their libraries to ask each one what it
// is. Most windows never show that arrow. A search field's clear button is
// the symbols' own cross, drawn from their font, which the window has loaded:
// Fusion's picture of it is such a file, and every viewer asks for it as it
// is built, 11 ms of the window's thread the first time.
class Estilo : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap cual, const QStyleOption *opcion, const QWidget *widget) const override
    {
        if (!opcion && (cual == SP_ToolBarHorizontalExtensionButton || cual == SP_ToolBarVerticalExtensionButton))
            return QIcon(new IconoAlUsarlo(cual));
        if (cual == SP_LineEditClearButton)
            return Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario());
        return QProxyStyle::standardIcon(cual, opcion, widget);
    }

    // Scroll bars are drawn here, not by Fusion: its groove gradient and the
    // outlines of its handle, a run of pixels for every row of a tall bar,
    // went out in pieces to Qt's shared pool, and every paint of a long list
    // or grid waited for them. The same places, as pixels of our own.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *opcion, QPainter *pintor,
                            const QWidget *widget) const override
    {
        const auto *barra = qstyleoption_cast<const QStyleOptionSlider *>(opcion);
        if (control != CC_ScrollBar || !barra || !pintor) {
            QProxyStyle::drawComplexControl(control, opcion, pintor, widget);
            return;
        }
        pintarDesplazamiento(*barra, *pintor, widget);
    }

    // A plain line across a frame (the dividers of every page) is a run of
    // single pixels to Qt's line drawing, and one wider than 96 went out in
    // pieces to Qt's shared pool: opening a viewer, its divider waited there
    // for 20-30 ms on a busy machine. The same pixels, as a rectangle of ours.
    void drawControl(ControlElement elemento, const QStyleOption *opcion, QPainter *pintor,
                     const QWidget *widget) const override
    {
        const auto *marco = qstyleoption_cast<const QStyleOptionFrame *>(opcion);
        const bool raya = elemento == CE_ShapedFrame && marco && pintor
                          && (marco->frameShape == QFrame::HLine || marco->frameShape == QFrame::VLine)
                          && !(marco->state & (State_Sunken | State_Raised)) && marco->lineWidth == 1;
        const QBrush tinta =
            marco ? marco->palette.brush(widget ? widget->foregroundRole() : QPalette::WindowText) : QBrush();
        // The density as the painter scales: a widget rendered into a
        // picture of twice the density reports one from its device.
        const QTransform escala = pintor ? pintor->deviceTransform() : QTransform();
        const qreal dpr = escala.m11();
        if (!raya || tinta.style() != Qt::SolidPattern || escala.type() > QTransform::TxScale
            || escala.m22() != dpr || (dpr != 1.0 && dpr != 2.0)) {
            QProxyStyle::drawControl(elemento, opcion, pintor, widget);
            return;
        }
        pintarRaya(*marco, tinta.color(), dpr, *pintor);
    }

private:
    // Where Qt's line of width 1 falls: the row (column) at the middle of the
    // frame, its whole width (height); at twice the density, the two device
    // rows that straddle it, which a picture drawn at a quarter of a point
    // above lands on (Qt rounds a picture's place half a pixel down).
    static void pintarRaya(const QStyleOptionFrame &marco, const QColor &color, qreal dpr, QPainter &p)
    {
        const QRect r = marco.rect;
        const bool horizontal = marco.frameShape == QFrame::HLine;
        const QSize tamano = horizontal ? QSize(r.width(), 1) : QSize(1, r.height());
        QPointF donde = horizontal ? QPointF(r.x(), r.y() + r.height() / 2) : QPointF(r.x() + r.width() / 2, r.y());
        if (dpr == 2.0)
            (horizontal ? donde.ry() : donde.rx()) -= 0.75;
        PintarAqui::dibujar(p, donde, PintarAqui::relleno(tamano, color, 0, dpr));
    }

    void pintarDesplazamiento(const QStyleOptionSlider &barra, QPainter &p, const QWidget *widget) const
    {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QColor fondo = barra.palette.color(QPalette::Window).lighter(112);
        PintarAqui::dibujar(p, barra.rect.topLeft(), PintarAqui::relleno(barra.rect.size(), fondo, 0, dpr));
        const bool vertical = barra.orientation == Qt::Vertical;
        const auto zona = [&](SubControl sc) { return subControlRect(CC_ScrollBar, &barra, sc, widget); };
        // The arrows Fusion leaves room for, at the ends; the handle between.
        const QColor flechas = Colores::textoSecundario();
        const QRect menos = zona(SC_ScrollBarSubLine), mas = zona(SC_ScrollBarAddLine);
        const qreal s = qMin<qreal>(12, vertical ? barra.rect.width() : barra.rect.height());
        auto flecha = [&](const QRect &r, const char *simbolo) {
            if (r.isEmpty())
                return;
            const QRectF caja(QPointF(r.center()) - QPointF(s / 2 - 0.5, s / 2 - 0.5), QSizeF(s, s));
            Simbolos::pintar(p, caja, QString::fromLatin1(simbolo), flechas);
        };
        if (barra.maximum > barra.minimum) {
            flecha(menos, vertical ? "chevron.up" : "chevron.left");
            flecha(mas, vertical ? "chevron.down" : "chevron.right");
        }
        QRect asa = zona(SC_ScrollBarSlider);
        if (asa.isEmpty() || barra.maximum <= barra.minimum)
            return;
        // A capsule across the middle of the bar, a little apart from its ends.
        asa = vertical ? asa.adjusted(3, 2, -3, -2) : asa.adjusted(2, 3, -2, -3);
        if (asa.isEmpty())
            return;
        const bool pulsada = barra.activeSubControls & SC_ScrollBarSlider && barra.state & State_Sunken;
        const bool encima = barra.activeSubControls & SC_ScrollBarSlider && barra.state & State_MouseOver;
        const QColor color =
            Colores::conOpacidad(Colores::texto(), pulsada ? 0.55 : encima ? 0.45 : 0.32);
        const qreal radio = (vertical ? asa.width() : asa.height()) / 2.0;
        PintarAqui::dibujar(p, asa.topLeft(), PintarAqui::relleno(asa.size(), color, radio, dpr));
    }
};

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
        aplicacion.setStyle(new Estilo(fusion));
    aplicacion.setPalette(paleta());
    // Controls that no page dresses with the font scale use the size of the
    // platform's standard control text.
    aplicacion.setFont(Letra::sistema(13));
    // The symbols' font is registered on the GUI thread, before any worker
    // draws with it; the lock screen shows none, so not before its first frame.
    PrimerMarco::luego(&aplicacion, [] { Simbolos::familia(); });
    Teclado::instalar(aplicacion);
}

void Tema::pintarPeligroso(QAbstractButton *boton)
{
    QPalette p = boton->palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, Colores::rojo());
    p.setColor(QPalette::Inactive, QPalette::ButtonText, Colores::rojo());
    boton->setPalette(p);
}
