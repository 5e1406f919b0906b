/*
 * Shows one contact as a scrolling card, or an invitation to choose one when there is none. Each
 * call to `mostrar` with a contact destroys the card on view and has `construir` lay out a new
 * one, whose buttons hold their own copies of the data they act on. Calls, messages and e-mails go
 * through Contactar, and `contactar` reports a missing program; the commands at the foot go to the
 * callbacks in `ordenes`. The waiting text belongs to the page and not to a card, so
 * `repasarEspera` puts it on each new card.
 */
#include "contacts/vistas/FichaContacto.h"

#include "contacts/Contactar.h"
#include "contacts/Contactos.h"
#include "contacts/vistas/DiscoContacto.h"
#include "core/Color.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/DisposicionRejilla.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/Rotulo.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr quint32 kColorWhatsApp = 0x25D366;

// A program for the address is missing, as on most desktops for calls and
// text messages: the beep alone would leave the person guessing, so the
// alert says what is missing and what to do instead.
void contactar(QWidget *desde, Contactar::Salida s, const QString &orden)
{
    // An address that was opened needs no word, and a value that makes no address is passed over
    // in silence too.
    if (s != Contactar::Salida::sinPrograma)
        return;
    QApplication::beep();
    Alerta::abrir(desde, FichaContacto::textoSinPrograma(orden));
}

QLabel *envuelto(QLabel *l)
{
    l->setWordWrap(true);
    return l;
}

// A filled disc `lado` across with the symbol centred on it, `ladoSimbolo` high.
QPixmap disco(qreal lado, const QColor &fondo, const QString &icono, const QColor &color, qreal ladoSimbolo)
{
    const qreal escala = qApp->devicePixelRatio();
    // The pixmap is in device pixels and the drawing in logical ones: a disc of 44 at a scale of
    // 1.25 needs 55 pixels.
    const int ancho = qCeil(lado * escala);
    QPixmap p(ancho, ancho);
    p.setDevicePixelRatio(escala);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(fondo);
    pintor.drawEllipse(QRectF(0, 0, lado, lado));
    // The same margin on each side centres the symbol: (44 - 18) / 2 = 13.
    const qreal borde = (lado - ladoSimbolo) / 2;
    Simbolos::pintar(pintor, QRectF(borde, borde, ladoSimbolo, ladoSimbolo), icono, color);
    return p;
}

// A disc of colour with its symbol, over its title: one quick action.
QToolButton *accion(const QString &titulo, const QString &icono, const QColor &color, std::function<void()> hacer)
{
    // Made without a parent; the layout it is added to gives it one, and with it an owner.
    auto *b = new QToolButton;
    b->setObjectName(QStringLiteral("accion-") + titulo);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(QIcon(disco(44, color, icono, Qt::white, 18)));
    b->setIconSize(QSize(44, 44));
    b->setText(titulo);
    b->setFont(Letra::sistema(11));
    // The button is also the connection's context, so the action goes away with it.
    QObject::connect(b, &QToolButton::clicked, b, std::move(hacer));
    return b;
}

// A small round button of a detail row.
QToolButton *botonMini(const QString &icono, const QString &ayuda, std::function<void()> hacer)
{
    auto *b = new QToolButton;
    // Named after the symbol, so a contact with two numbers has two buttons called
    // "mini-phone.fill": look for one inside its row, not in the whole card.
    b->setObjectName(QStringLiteral("mini-") + icono);
    b->setToolTip(ayuda);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(disco(30, Colores::conOpacidad(Colores::acento(), 0.12), icono, Colores::acento(), 14)));
    b->setIconSize(QSize(30, 30));
    QObject::connect(b, &QToolButton::clicked, b, std::move(hacer));
    return b;
}

// A wrapping label that takes the width it is given: a long address with no
// place to break is cut at the card's edge rather than widening the card.
QLabel *estrecho(QLabel *l)
{
    envuelto(l)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// A rounded row: symbol, label over value (selectable), then its buttons;
// on a narrow card the buttons go under the value, so that the card never
// needs more than its width.
class FilaContacto : public QFrame
{
public:
    FilaContacto(const QString &icono, const QString &etiqueta, const QString &valor, const QList<QWidget *> &botones)
        : rejilla(new QGridLayout(this)), botonera(new QWidget)
    {
        // The style sheet selects by this name. A rule for plain QFrame would also reach the
        // labels inside, since QLabel is a QFrame, and give each its own background.
        setObjectName(QStringLiteral("fila"));
        // Written with its alpha, so a translucent control colour stays translucent.
        setStyleSheet(QStringLiteral("QFrame#fila { background: %1; border-radius: 10px; }")
                          .arg(Colores::fondoControl().name(QColor::HexArgb)));
        rejilla->setContentsMargins(14, 9, 14, 9);
        rejilla->setHorizontalSpacing(12);
        rejilla->setVerticalSpacing(6);
        auto *signo = Rotulo::simbolo(icono, Colores::textoSecundario(), 18);
        // A fixed width makes the values of all rows start at the same place, whatever the
        // symbol's shape.
        signo->setFixedWidth(22);
        signo->setAlignment(Qt::AlignCenter);
        rejilla->addWidget(signo, 0, 0);
        auto *col = new QVBoxLayout;
        col->setSpacing(1);
        col->addWidget(Rotulo::texto(etiqueta, Letra::sistema(11), Colores::textoSecundario()));
        auto *v = estrecho(Rotulo::texto(valor, Letra::normal(), Colores::texto()));
        v->setObjectName(QStringLiteral("valor"));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        col->addWidget(v);
        rejilla->addLayout(col, 0, 1);
        // Spare width goes to the value, which leaves the buttons at the right edge.
        rejilla->setColumnStretch(1, 1);
        // Adding the buttons to this layout makes them children of `botonera`, so they move as one
        // and die with the row.
        auto *h = new QHBoxLayout(botonera);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        for (QWidget *b : botones)
            h->addWidget(b);
        botonera->setVisible(!botones.isEmpty());
        rejilla->addWidget(botonera, 0, 2);
        // What the row needs with its buttons underneath: the card decides.
        setMinimumWidth(14 + 22 + 12 + kValorMinimo + 14);
    }

protected:
    void resizeEvent(QResizeEvent *evento) override
    {
        QFrame::resizeEvent(evento);
        // Margins, symbol, gaps, the value's minimum and the buttons' own width. With buttons 138
        // wide this is 14 + 22 + 12 + 150 + 12 + 138 + 14 = 362: at 361 they go underneath, and
        // the row can still shrink to 212.
        const int alLado = 14 + 22 + 12 + kValorMinimo + 12 + botonera->sizeHint().width() + 14;
        const bool abajo = width() < alLado;
        // The grid is touched only when the width crosses the limit; other resizes leave the
        // layout alone.
        if (abajo == debajo)
            return;
        debajo = abajo;
        // Taken out of its old cell first, so the grid holds it once.
        rejilla->removeWidget(botonera);
        if (debajo)
            rejilla->addWidget(botonera, 1, 1, Qt::AlignRight);
        else
            rejilla->addWidget(botonera, 0, 2);
    }

private:
    // The room a value keeps beside its buttons: a phone number on one line.
    static constexpr int kValorMinimo = 150;

    QGridLayout *rejilla;
    QWidget *botonera;
    // Must agree with the cell `botonera` is in. It starts false because the constructor puts the
    // buttons beside the value.
    bool debajo = false;
};

QFrame *filaContacto(const QString &icono, const QString &etiqueta, const QString &valor,
                     const QList<QWidget *> &botones)
{
    return new FilaContacto(icono, etiqueta, valor, botones);
}

void copiar(const QString &texto)
{
    QGuiApplication::clipboard()->setText(texto);
}

} // namespace

FichaContacto::FichaContacto(Ordenes ordenes, QWidget *padre)
    : QWidget(padre), ordenes(std::move(ordenes)), pila(new QStackedWidget), desplazable(new QScrollArea)
{
    auto *caja = new QVBoxLayout(this);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->addWidget(pila);

    auto *vacia = new QWidget;
    auto *v = new QVBoxLayout(vacia);
    v->setSpacing(10);
    v->addStretch(1);
    auto *signo = Rotulo::simbolo(QStringLiteral("person.crop.circle"), Colores::textoSecundario(), 48);
    v->addWidget(signo, 0, Qt::AlignHCenter);
    v->addWidget(Rotulo::texto(QStringLiteral("Elige un contacto"), Letra::normal(), Colores::textoSecundario()), 0,
                 Qt::AlignHCenter);
    v->addStretch(1);
    // Page 0, and the scroll area below is page 1: `mostrar` chooses by these numbers, so the
    // order of the two calls matters.
    pila->addWidget(vacia);

    // The card takes the width of the view. Rows depend on this to get the resize events that move
    // their buttons.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    // With the bar always there, the width left for the card does not depend on its height, so a
    // row cannot flip its buttons to and fro as a bar comes and goes.
    desplazable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The card fits its width (rows and commands rearrange themselves), so it
    // only ever scrolls up and down.
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pila->addWidget(desplazable);
}

// An empty text ends the wait. The text is kept in `esperando`, so it also reaches cards built
// later.
void FichaContacto::ponerEspera(const QString &texto)
{
    esperando = texto;
    repasarEspera();
}

void FichaContacto::repasarEspera()
{
    // The row and its label are made with a card; before the first one there is nothing to update.
    if (filaEspera)
        filaEspera->setVisible(!esperando.isEmpty());
    if (textoEspera)
        textoEspera->setText(esperando);
    // The guarded pointers turn null when their card is destroyed, so a button of an earlier card
    // is skipped. "Exportar" is not in this list and stays enabled during a wait.
    for (const QPointer<QPushButton> &b : std::as_const(ordenesAgenda)) {
        if (b)
            b->setEnabled(esperando.isEmpty());
    }
}

// `orden` is compared with the exact title the click handlers pass. Any other title, such as
// "Escribir", gets the e-mail text, so a new kind of action needs a branch of its own.
QString FichaContacto::textoSinPrograma(const QString &orden)
{
    if (orden == QStringLiteral("Llamar"))
        return QStringLiteral("Este ordenador no tiene ningún programa para llamar por teléfono. Copia el número y "
                              "llama desde el iPhone.");
    if (orden == QStringLiteral("Mensaje"))
        return QStringLiteral("Este ordenador no tiene ningún programa para mandar mensajes de texto. Copia el número "
                              "y escríbele desde el iPhone.");
    if (orden == QStringLiteral("WhatsApp"))
        return QStringLiteral("Este ordenador no tiene WhatsApp ni un navegador con el que abrirlo. Copia el número y "
                              "escríbele desde el iPhone.");
    return QStringLiteral("Este ordenador no tiene ningún programa de correo. Copia la dirección y escríbele desde tu "
                          "correo.");
}

QString FichaContacto::textoEnAgenda(const QString &nombre)
{
    return QStringLiteral("En la agenda del ordenador está como «%1». Esta ficha es la de la copia de seguridad, "
                          "que no cambia.").arg(nombre);
}

QString FichaContacto::textoAgenda()
{
    return QStringLiteral("Editar y borrar se hacen en la agenda de este ordenador; la copia de seguridad se queda "
                          "como está.");
}

// `foto` may be null and is only read during the call: the card keeps a pixmap drawn from it.
// Without a contact the last card is hidden, not destroyed, until the next contact replaces it.
void FichaContacto::mostrar(const std::optional<Contacto> &contacto, const QImage *foto, const QString &enAgenda)
{
    actual = contacto;
    if (!contacto) {
        pila->setCurrentIndex(0);
        return;
    }
    // `takeWidget` gives up ownership, so this delete is what destroys the old card with its
    // buttons and connections. The first time it returns null, which delete accepts.
    delete desplazable->takeWidget();
    desplazable->setWidget(construir(*contacto, foto, enAgenda));
    pila->setCurrentIndex(1);
}

// Returns a sheet without a parent, which the scroll area then owns. It also points `filaEspera`,
// `textoEspera` and `ordenesAgenda` at the new widgets, so only the card built last follows the
// waiting state.
QWidget *FichaContacto::construir(const Contacto &c, const QImage *foto, const QString &enAgenda)
{
    auto *hoja = new QWidget;
    auto *col = new QVBoxLayout(hoja);
    col->setContentsMargins(26, 26, 26, 26);
    col->setSpacing(16);

    auto *disco = new QLabel;
    disco->setObjectName(QStringLiteral("foto"));
    disco->setPixmap(DiscoContacto::imagen(c, foto, Contactos::ladoMayor));
    col->addWidget(disco, 0, Qt::AlignHCenter);

    auto *nombre = estrecho(Rotulo::texto(c.comoSeLlama(), Letra::sistema(24, QFont::DemiBold), Colores::texto()));
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setAlignment(Qt::AlignHCenter);
    col->addWidget(nombre);
    if (!c.empresa.isEmpty()) {
        auto *empresa = estrecho(Rotulo::texto(c.empresa, Letra::normal(), Colores::textoSecundario()));
        empresa->setObjectName(QStringLiteral("empresa"));
        empresa->setAlignment(Qt::AlignHCenter);
        col->addWidget(empresa);
    }
    if (!enAgenda.isEmpty()) {
        auto *dondeEsta = Rotulo::texto(textoEnAgenda(enAgenda), Letra::pequena(), Colores::textoSecundario());
        dondeEsta->setObjectName(QStringLiteral("enAgenda"));
        dondeEsta->setWordWrap(true);
        dondeEsta->setAlignment(Qt::AlignHCenter);
        col->addWidget(dondeEsta);
    }

    if (!c.telefonos.isEmpty()) {
        // The quick actions use the first number only; every number, this one included, has its
        // own row below. The handlers hold a copy because `c` is a reference and they run long
        // after this call.
        const QString primero = c.telefonos.first();
        auto *rapidas = new QHBoxLayout;
        rapidas->setSpacing(14);
        rapidas->addStretch(1);
        rapidas->addWidget(accion(QStringLiteral("Llamar"), QStringLiteral("phone.fill"), Colores::verde(),
                                  [this, primero] { contactar(this, Contactar::llamar(primero), QStringLiteral("Llamar")); }));
        rapidas->addWidget(accion(QStringLiteral("Mensaje"), QStringLiteral("message.fill"), Colores::verde(),
                                  [this, primero] { contactar(this, Contactar::mensaje(primero), QStringLiteral("Mensaje")); }));
        rapidas->addWidget(accion(QStringLiteral("WhatsApp"), QStringLiteral("phone.circle.fill"),
                                  Color::hex(kColorWhatsApp), [this, primero] { contactar(this, Contactar::whatsapp(primero), QStringLiteral("WhatsApp")); }));
        rapidas->addStretch(1);
        col->addLayout(rapidas);
    }

    // Each handler captures its number by value: a reference to the loop variable would be dead by
    // the time of the click.
    for (const QString &t : c.telefonos) {
        col->addWidget(filaContacto(
            QStringLiteral("phone"), QStringLiteral("Teléfono"), t,
            {botonMini(QStringLiteral("phone.fill"), QStringLiteral("Llamar"), [this, t] { contactar(this, Contactar::llamar(t), QStringLiteral("Llamar")); }),
             botonMini(QStringLiteral("message.fill"), QStringLiteral("Mensaje"),
                       [this, t] { contactar(this, Contactar::mensaje(t), QStringLiteral("Mensaje")); }),
             botonMini(QStringLiteral("phone.circle.fill"), QStringLiteral("WhatsApp"),
                       [this, t] { contactar(this, Contactar::whatsapp(t), QStringLiteral("WhatsApp")); }),
             botonMini(QStringLiteral("doc.on.doc"), QStringLiteral("Copiar"), [t] { copiar(t); })}));
    }
    // An address that Contactar refuses leaves "Escribir" silent, while "Copiar" still gives the
    // text as it is.
    for (const QString &m : c.correos) {
        col->addWidget(filaContacto(
            QStringLiteral("envelope"), QStringLiteral("Correo"), m,
            {botonMini(QStringLiteral("paperplane.fill"), QStringLiteral("Escribir"),
                       [this, m] { contactar(this, Contactar::correo(m), QStringLiteral("Escribir")); }),
             botonMini(QStringLiteral("doc.on.doc"), QStringLiteral("Copiar"), [m] { copiar(m); })}));
    }
    if (!c.nota.isEmpty())
        col->addWidget(filaContacto(QStringLiteral("note.text"), QStringLiteral("Nota"), c.nota, {}));

    col->addSpacing(6);
    QList<QPushButton *> botonesOrden;
    // Emptied before the new buttons go in, or the list would gain dead entries with each card
    // shown.
    ordenesAgenda.clear();
    // `peligro` paints the symbol red. `tocaLaAgenda` enrols the button among those disabled while
    // a wait lasts, so a command that changes the address book must pass true.
    const auto orden = [&](const QString &titulo, const QString &icono, std::function<void(const Contacto &)> f,
                           bool peligro, bool tocaLaAgenda) {
        auto *b = new QPushButton(Simbolos::icono(icono, peligro ? Colores::rojo() : Colores::texto()), titulo);
        if (tocaLaAgenda)
            ordenesAgenda << b;
        b->setObjectName(QStringLiteral("orden-") + titulo);
        b->setFont(Letra::normal());
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Keeps Enter, pressed elsewhere in a dialog, from setting off a command such as "Borrar".
        b->setAutoDefault(false);
        // The callback gets the contact this card was built from, copied here, and not whatever
        // `actual` holds at the click. An empty callback makes the click do nothing.
        QObject::connect(b, &QPushButton::clicked, hoja, [f, c] {
            if (f)
                f(c);
        });
        botonesOrden << b;
    };
    orden(QStringLiteral("Editar"), QStringLiteral("pencil"), ordenes.editar, false, true);
    orden(QStringLiteral("Borrar"), QStringLiteral("trash"), ordenes.borrar, true, true);
    orden(QStringLiteral("Al ordenador"), QStringLiteral("square.and.arrow.down"), ordenes.alOrdenador, false, true);
    orden(QStringLiteral("Exportar"), QStringLiteral("person.crop.square"), ordenes.exportar, false, false);
    // Four in a row where they fit, two by two on a narrow card.
    int anchoOrden = 0;
    // The widest command sets the width for all. At 120, with gaps of 10, four columns come to 4 x
    // 130 - 10 = 510, which is the box's maximum below.
    for (QPushButton *b : botonesOrden)
        anchoOrden = std::max(anchoOrden, b->sizeHint().width());
    constexpr int kEntreOrdenes = 10;
    auto *caja = new QWidget;
    auto *ordenesFila = new DisposicionRejilla(anchoOrden, kEntreOrdenes, caja);
    ordenesFila->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : botonesOrden)
        ordenesFila->addWidget(b);
    // Never more columns than commands, centred under the card.
    caja->setMaximumWidth(int(botonesOrden.size()) * (anchoOrden + kEntreOrdenes) - kEntreOrdenes);
    caja->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretches either side, not an alignment: aligned, the box would get
    // only the width of one column.
    auto *centrado = new QHBoxLayout;
    centrado->addStretch(1);
    // At 100 against 1 and 1 the box takes nearly all the width until its maximum stops it; the
    // sides then share the rest. A width of 700 with a maximum of 510 leaves about 95 on each
    // side.
    centrado->addWidget(caja, 100);
    centrado->addStretch(1);
    col->addLayout(centrado);

    filaEspera = new QWidget;
    filaEspera->setObjectName(QStringLiteral("espera"));
    auto *fila = new QHBoxLayout(filaEspera);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    fila->addStretch(1);
    fila->addWidget(new IndicadorEspera(16));
    textoEspera = Rotulo::texto(QString(), Letra::pequena(), Colores::textoSecundario());
    fila->addWidget(textoEspera);
    fila->addStretch(1);
    col->addWidget(filaEspera);
    // Called once the row is in the sheet's layout: shown earlier, without a parent, it would open
    // as a window of its own. A card built in the middle of a wait thus starts with its text in
    // place and its address-book commands disabled.
    repasarEspera();

    col->addSpacing(4);
    auto *pie = estrecho(Rotulo::texto(textoAgenda(), Letra::pequena(), Colores::textoSecundario()));
    pie->setAlignment(Qt::AlignHCenter);
    col->addWidget(pie);
    // Takes up the height left over, so a short card stays at the top instead of spreading its
    // rows.
    col->addStretch(1);
    return hoja;
}
