/*
 * Lays out a fixed-width greeting with two option cards and carries out the choice made. The cards
 * are buttons that hold labels in a layout and paint their own background, border and focus mark;
 * their height follows from their width, since the text wraps. A click goes to elegirCopia or
 * elegirSinCopia, which both mark the iPhone as known in the model and end by calling alElegir;
 * the first can also ask the model for a backup. The greeted iPhone is held by value, so the
 * choice concerns that one even if the selection has moved.
 */
#include "ui/vistas/paginas/VistaBienvenida.h"

#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Rotulo.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 18;
constexpr int margen = 30;

QLabel *texto(const QString &t, const QFont &letra, const QColor &color, Qt::Alignment alineacion = Qt::AlignLeft)
{
    QLabel *l = Rotulo::parrafo(t, letra, color);
    l->setAlignment(alineacion);
    return l;
}

// The box is wider than the drawing and fixed, so titles beside different symbols start at the
// same place: the cards draw 26 in a box of 40.
QLabel *simbolo(const QString &nombre, const QColor &color, int lado, int caja)
{
    auto *l = new QLabel;
    l->setPixmap(Simbolos::imagen(nombre, color, lado));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(caja);
    return l;
}

// The "recomendado" capsule beside the title of the recommended card.
class Insignia : public QLabel
{
public:
    Insignia() : QLabel(QStringLiteral("recomendado"))
    {
        setFont(Letra::sistema(11, QFont::DemiBold));
        setContentsMargins(7, 2, 7, 2);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *evento) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsula;
        const QRectF r(rect());
        // Half the height as radius makes the ends half circles: a badge 18 high gets a radius of
        // 9.
        capsula.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsula, Colores::acento());
        // QLabel::paintEvent opens its own painter on this widget, and two cannot be active on it
        // at once. The capsule goes first so that the word lands on top.
        p.end();
        QLabel::paintEvent(evento);
    }
};

// The card: a flat button that paints its own rounded block, bordered in
// the accent when it is the recommended choice.
class Opcion : public QAbstractButton
{
public:
    Opcion(const QString &icono, const QString &titulo, const QString &texto, bool recomendado)
        : recomendado(recomendado)
    {
        setText(titulo);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *fila = new QHBoxLayout(this);
        fila->setContentsMargins(16, 16, 16, 16);
        fila->setSpacing(14);
        fila->addWidget(simbolo(icono, recomendado ? Colores::acento() : Colores::textoSecundario(), 26, 40));

        auto *columna = new QVBoxLayout;
        columna->setSpacing(3);
        auto *cabeza = new QHBoxLayout;
        cabeza->setSpacing(8);
        // The parameter texto hides the helper of the same name, hence the leading colons.
        auto *t = ::texto(titulo, Letra::boton(), Colores::texto());
        t->setWordWrap(false);
        cabeza->addWidget(t);
        if (recomendado)
            cabeza->addWidget(new Insignia);
        cabeza->addStretch(1);
        columna->addLayout(cabeza);
        columna->addWidget(::texto(texto, Letra::pequena(), Colores::textoSecundario()));
        // This gives the labels in the nested layouts the card as parent. It has to come before
        // the loop, because findChildren would not find them earlier and they would take the
        // clicks.
        fila->addLayout(columna, 1);

        // The labels only draw; the click belongs to the card.
        for (QWidget *hijo : findChildren<QWidget *>())
            hijo->setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
        politica.setHeightForWidth(true);
        setSizePolicy(politica);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    // The outer layout asks this: a narrower card wraps its description over more lines and has to
    // be taller.
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        constexpr qreal radio = 13;
        constexpr qreal grosor = 1.5;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath fondo;
        fondo.addRoundedRect(QRectF(rect()), radio, radio);
        p.fillPath(fondo, Colores::fondoControl());
        // The recommended card has a faint accent border and the other has none, but focus gives
        // either one the full accent.
        QColor borde = recomendado ? Colores::conOpacidad(Colores::acento(), 0.4) : QColor(Qt::transparent);
        if (hasFocus())
            borde = Colores::acento();
        if (borde.alpha() > 0) {
            // A pen is centred on its path, so half of it would fall outside the widget and be
            // cut. Moving in by 1.5 / 2 = 0.75 keeps the whole line inside, and the radius shrinks
            // to 12.25 to stay parallel to the block's edge.
            const qreal medio = grosor / 2;
            QPainterPath linea;
            linea.addRoundedRect(QRectF(rect()).adjusted(medio, medio, -medio, -medio), radio - medio, radio - medio);
            p.setPen(QPen(borde, grosor));
            p.setBrush(Qt::NoBrush);
            p.drawPath(linea);
        }
    }

private:
    bool recomendado;
};

} // namespace

// The card comes back without a parent; the layout it is added to gives it one.
QAbstractButton *VistaBienvenida::opcion(const QString &icono, const QString &titulo, const QString &texto,
                                         bool recomendado)
{
    return new Opcion(icono, titulo, texto, recomendado);
}

VistaBienvenida::VistaBienvenida(const Dispositivo &dispositivo, Modelo &m, std::function<void()> alElegir,
                                 QWidget *padre)
    : QWidget(padre), dispositivo(dispositivo), m(m), alElegir(std::move(alElegir))
{
    setFixedWidth(ancho);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(margen, margen, margen, margen);
    pila->setSpacing(separacion);

    pila->addWidget(simbolo(QStringLiteral("iphone.gen3.badge.play"), Colores::acento(), 52, 64), 0, Qt::AlignHCenter);
    pila->addWidget(texto(QStringLiteral("Hola, es la primera vez que conecto este iPhone"), Letra::titulo(),
                          Colores::texto(), Qt::AlignHCenter));
    auto *linea = texto(dispositivo.modelo() + QStringLiteral(" · «") + dispositivo.nombre + QStringLiteral("»"),
                        Letra::normal(), Colores::textoSecundario(), Qt::AlignHCenter);
    linea->setObjectName(QStringLiteral("dispositivo"));
    pila->addWidget(linea);
    pila->addSpacing(4);
    pila->addWidget(texto(QStringLiteral("¿Qué quieres hacer?"), Letra::seccion(), Colores::texto()));

    QAbstractButton *copia = opcion(QStringLiteral("externaldrive.badge.timemachine"),
                                    QStringLiteral("Hacer una copia de seguridad"),
                                    QStringLiteral("Lo guarda TODO en el ordenador. Es lo único que deja luego ver tus mensajes, "
                                                   "WhatsApp, contactos y calendario. Tarda un rato."),
                                    true);
    copia->setObjectName(QStringLiteral("conCopia"));
    QAbstractButton *directo = opcion(QStringLiteral("bolt.horizontal.circle"),
                                      QStringLiteral("Trabajar directamente, sin copia"),
                                      QStringLiteral("Rápido: fotos, vídeos, apps, batería y espacio, al momento. Los "
                                                     "mensajes y contactos NO se podrán ver hasta que hagas una copia "
                                                     "(los puedes hacer luego)."),
                                      false);
    directo->setObjectName(QStringLiteral("sinCopia"));
    pila->addWidget(copia);
    pila->addWidget(directo);
    pila->addWidget(texto(QStringLiteral("Puedes cambiar de idea cuando quieras: la copia está siempre en «Copias y datos»."),
                          Letra::pequena(), Colores::textoSecundario(), Qt::AlignHCenter));

    // The width is fixed, so the height that shows every wrapped line whole
    // is known now; a window does not ask its content for it by itself.
    setMinimumHeight(pila->totalHeightForWidth(ancho));

    connect(copia, &QAbstractButton::clicked, this, &VistaBienvenida::elegirCopia);
    connect(directo, &QAbstractButton::clicked, this, &VistaBienvenida::elegirSinCopia);
}

// With B selected and A greeted, for example, A is selected and then its backup is requested. If A
// has been unplugged, the second check fails and no backup is requested; with a task running, the
// request goes out with B still selected and is refused.
void VistaBienvenida::elegirCopia()
{
    const QString udid = dispositivo.id;
    m.marcarConocido(udid);
    // The backup request acts on the selected iPhone, and the selection may
    // have moved to another one while the greeting waited: the backup is for
    // the iPhone greeted, so it becomes the selected one first. Gone from the
    // cable, there is nothing to back up. A running task refuses the request
    // whichever iPhone is selected, so the selection is left alone then.
    Tarea &t = m.tarea();
    // Evaluated again after elegir, because asking for an iPhone that is gone does not make it the
    // selected one.
    auto esElSaludado = [this, &udid] { return m.seleccionado() && m.seleccionado()->id == udid; };
    if (!t.enMarcha() && !esElSaludado())
        m.elegir(udid);
    if (t.enMarcha() || esElSaludado())
        m.pedirCopia();
    // This comes last: the window closes the sheet with this call, and nothing after it uses the
    // view.
    if (alElegir)
        alElegir();
}

// Neither the selection nor a running task is touched; the iPhone is just recorded and the
// greeting ends.
void VistaBienvenida::elegirSinCopia()
{
    m.marcarConocido(dispositivo.id);
    if (alElegir)
        alElegir();
}
