/*
 * Shows the sheet that prepares an iPhone for sale, in one of four states worked out from two
 * optionals: the answer and the reason there is none. The sheet never starts a check; it asks for
 * one through `alComprobar`, and the result comes in through ponerEstado(). That call and the
 * model's cambiado both lead to pintar(), which compares a signature of what would be shown and
 * rebuilds the scrolling body only when it differs. The header and the footer stay outside that
 * body, so their buttons survive each rebuild.
 */
#include "security/vistas/VistaVender.h"

#include "core/Modelo.h"
#include "security/Venta.h"
#include "security/vistas/Caja.h"
#include "security/vistas/Rotulo.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/IndicadorEspera.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The round badge of a step: its number, or a check mark once done.
class Insignia : public QWidget
{
public:
    // Whether the step is done is fixed at construction: a step that changes gets a new badge when
    // the body is rebuilt.
    Insignia(int numero, bool hecho) : numero(numero), hecho(hecho)
    {
        setFixedSize(30, 30);
        setObjectName(hecho ? QStringLiteral("hecho") : QStringLiteral("pendiente"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(hecho ? Colores::verde() : Colores::conOpacidad(Colores::acento(), 0.15));
        p.drawEllipse(QRectF(rect()));
        if (hecho) {
            // An inset of 7 on each side of the 30-pixel badge leaves a 16-pixel square for the
            // check mark.
            Simbolos::pintar(p, QRectF(rect()).adjusted(7, 7, -7, -7), QStringLiteral("checkmark"), Qt::white);
            return;
        }
        p.setFont(Letra::sistema(14, QFont::Bold));
        p.setPen(Colores::acento());
        p.drawText(rect(), Qt::AlignCenter, QString::number(numero));
    }

private:
    int numero;
    bool hecho;
};

// A fixed sentence with bold words in it; nothing from outside goes in here
// without escaping.
QLabel *conNegrita(const QString &html, const QFont &fuente, const QColor &color = {})
{
    auto *l = Rotulo::parrafo(QString(), fuente, color);
    // Rich text is set outright, not left for the label to detect, so the bold marks in the
    // sentence are always interpreted.
    l->setTextFormat(Qt::RichText);
    l->setText(html);
    return l;
}

} // namespace

// An empty `estado` opens the sheet in its waiting state, as no reason is set yet. Both callbacks
// may be empty; the buttons test them before calling.
VistaVender::VistaVender(Modelo &m, std::optional<EstadoParaVender> estado, std::function<void()> alCerrar,
                         std::function<void()> alComprobar, QWidget *padre)
    : QWidget(padre), m(m), estado(std::move(estado)), alCerrar(std::move(alCerrar)), alComprobar(std::move(alComprobar))
{
    setMinimumSize(760, 600);
    auto *c = Rotulo::columna(this, 0);
    c->addWidget(cabecera());
    desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    // With the bar always present the body keeps the same width, so lines do not wrap differently
    // when a short state gives way to a long one.
    desplazable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c->addWidget(desplazable, 1);
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Plain);
    c->addWidget(linea);
    c->addWidget(pie());
    // Step 1 looks at the backup folder again whenever the model changes.
    connect(&m, &Modelo::cambiado, this, &VistaVender::pintar);
    // The scroll area has no body yet, and pintar() takes that as a reason to build one whatever
    // the signature says.
    pintar();
}

QSize VistaVender::sizeHint() const
{
    return {820, 680};
}

// Takes the outcome of a check. An answer wins and discards any reason; a reason without an answer
// gives the failed state; neither of the two puts the sheet back to waiting, which is how a new
// check can be shown as started.
void VistaVender::ponerEstado(std::optional<EstadoParaVender> e, std::optional<QString> porQue)
{
    estado = std::move(e);
    // Relies on the line above: `estado` must already hold the new answer when the reason is
    // decided. Keeping one beside the other would leave an old reason around for later.
    motivo = estado ? std::nullopt : std::move(porQue);
    pintar();
}

// The title of the task that holds up this check, or empty when there is none to name. It matters
// only in the waiting state.
QString VistaVender::otraTarea() const
{
    // The check waits for a running task; its own reading is not "another".
    const Tarea &t = m.tarea();
    // The sheet's own reading is recognised by its title, so this text has to match the one the
    // task uses. If they differed, the sheet would announce its own check as something to wait
    // for.
    if (cara() != Cara::esperando || !t.enMarcha() || t.titulo() == QLatin1String("Comprobando el iPhone"))
        return {};
    return t.titulo();
}

// The state is worked out each time and not stored, so it cannot disagree with the two optionals.
// The order matters: `estado` is looked at first, and `motivo` counts only without it.
VistaVender::Cara VistaVender::cara() const
{
    if (!estado)
        return motivo ? Cara::sinRespuesta : Cara::esperando;
    return estado->bloqueado ? Cara::bloqueado : Cara::listo;
}

// One mark per step, in the order in which pasos() lists them. Steps 2, 4, 5 and 6 are fixed at
// false because nothing here can tell whether they were done. pasos() works out marks 1 and 3 for
// itself, so both places must change together.
QList<bool> VistaVender::hechos() const
{
    if (!estado)
        return {};
    return {Venta::copiaCompleta(m).dias.has_value(), false, !estado->bloqueado, false, false, false};
}

// Called on every change of the model, many of which alter nothing here. Rebuilding each time
// would throw away widgets and disturb the scroll position, so it first compares signatures.
void VistaVender::pintar()
{
    const QList<bool> marcas = hechos();
    // The signature has to include whatever the body shows that can change; a value left out would
    // stay stale on screen. The line breaks keep neighbouring texts apart, so "ab" and "c" do not
    // read the same as "a" and "bc".
    QString firma = QString::number(int(cara())) + motivo.value_or(QString()) + QLatin1Char('\n') + otraTarea();
    if (estado)
        firma += estado->cuenta + QLatin1Char('\n') + estado->modelo + QLatin1Char('\n') + estado->sistema + QLatin1Char('\n')
                 + estado->serie + QLatin1Char('\n') + Venta::edadDeLaCopia(Venta::copiaCompleta(m));
    // With a complete backup and «Buscar mi iPhone» off, the marks add "101000"; with it still on,
    // "100000". Without an answer the list is empty and adds nothing.
    for (bool b : marcas)
        firma += b ? QLatin1Char('1') : QLatin1Char('0');
    // Both conditions are needed: on the first call there is no body yet, so equal signatures
    // would not be enough to skip the work.
    if (desplazable->widget() && firma == pintado)
        return;
    pintado = firma;
    // The position is noted before the old body goes, so that a reader halfway down the steps is
    // not sent back to the top.
    const int arriba = desplazable->verticalScrollBar() ? desplazable->verticalScrollBar()->value() : 0;
    // takeWidget() hands over ownership, so the old body must be deleted here. It can go at once,
    // with no delayed deletion: the buttons that lead to this method are in the footer, not in the
    // body.
    delete desplazable->takeWidget();
    desplazable->setWidget(cuerpo());
    // If the new body is shorter, the scroll bar limits the value to its own range.
    desplazable->verticalScrollBar()->setValue(arriba);
}

QWidget *VistaVender::cabecera()
{
    auto *w = new QWidget;
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(26, 22, 26, 16);
    auto *textos = new QWidget;
    auto *c = Rotulo::columna(textos, 3);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Preparar el iPhone para venderlo"), Letra::titulo()));
    c->addWidget(Rotulo::parrafo(QStringLiteral("Para que el siguiente dueño pueda usarlo y tus datos no vayan dentro"),
                               Letra::pequena(), Colores::textoSecundario()));
    fila->addWidget(textos, 1);
    auto *cerrar = new QToolButton;
    cerrar->setObjectName(QStringLiteral("cerrarIcono"));
    cerrar->setAutoRaise(true);
    cerrar->setIcon(Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario()));
    cerrar->setIconSize(QSize(22, 22));
    // The button has an icon and no text, so a screen reader needs this name to announce it.
    cerrar->setAccessibleName(QStringLiteral("Cerrar"));
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(cerrar, &QToolButton::clicked, this, [this] { if (alCerrar) alCerrar(); });
    fila->addWidget(cerrar, 0, Qt::AlignTop);
    return w;
}

QWidget *VistaVender::pie()
{
    auto *w = new QWidget;
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(26, 14, 26, 14);
    auto *otraVez = new QPushButton(QStringLiteral("Volver a comprobar"));
    otraVez->setFont(Letra::normal());
    // In a dialog a focused button with autoDefault takes the Return key. Turning it off here
    // leaves Return to «Cerrar».
    otraVez->setAutoDefault(false);
    connect(otraVez, &QPushButton::clicked, this, [this] { if (alComprobar) alComprobar(); });
    fila->addWidget(otraVez);
    fila->addStretch();
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"));
    cerrar->setFont(Letra::boton());
    // Return closes the sheet from anywhere in it.
    cerrar->setDefault(true);
    connect(cerrar, &QPushButton::clicked, this, [this] { if (alCerrar) alCerrar(); });
    fila->addWidget(cerrar);
    return w;
}

// Builds a whole new body for the current state. cara() guarantees what each case reads: `motivo`
// holds a value in the failed state, and `estado` in the last two, so they are read without
// another test.
QWidget *VistaVender::cuerpo()
{
    auto *w = new QWidget;
    auto *c = Rotulo::columna(w, 20, {26, 0, 26, 24});
    switch (cara()) {
    case Cara::esperando: {
        auto *espera = new QWidget;
        auto *e = Rotulo::columna(espera, 12, {0, 30, 0, 30});
        e->addWidget(new IndicadorEspera(32), 0, Qt::AlignHCenter);
        auto *texto = Rotulo::parrafo(QStringLiteral("Comprobando el iPhone…"), Letra::normal(), Colores::textoSecundario());
        texto->setAlignment(Qt::AlignHCenter);
        e->addWidget(texto);
        // Explains a long wait by naming the task ahead of the check. The label declared inside
        // hides the outer `espera`; after this block the name means the whole waiting widget
        // again, and that is what goes into the body.
        if (const QString otra = otraTarea(); !otra.isEmpty()) {
            auto *espera = Rotulo::parrafo(QStringLiteral("Antes termina lo que está en marcha: ") + otra + QLatin1Char('.'),
                                           Letra::pequena(), Colores::textoSecundario());
            espera->setAlignment(Qt::AlignHCenter);
            e->addWidget(espera);
        }
        c->addWidget(espera);
        break;
    }
    case Cara::sinRespuesta:
        c->addWidget(sinRespuesta(*motivo));
        break;
    case Cara::bloqueado:
        // The warning goes above the steps, so «NO lo borres todavía» is read before the step that
        // erases.
        c->addWidget(avisoBloqueado(*estado));
        c->addWidget(pasos(*estado));
        break;
    case Cara::listo:
        c->addWidget(listoParaBorrar());
        c->addWidget(pasos(*estado));
        break;
    }
    // Takes the spare height, so a short state stays at the top instead of spreading over the
    // sheet.
    c->addStretch();
    return w;
}

// Chooses the next thing to do by comparing the reason with the task's own constants. The match is
// on the whole text: a reason with anything added falls through to the general advice to unlock
// the iPhone and keep it plugged in.
QString VistaVender::consejo(const QString &motivo)
{
    if (motivo == Tarea::kSinMotor)
        return QStringLiteral("Sin el motor no puedo preguntarle nada al iPhone. Instala pymobiledevice3 "
                              "(pipx install pymobiledevice3) o vuelve a instalar Brezal, y dale a «Volver a comprobar».");
    if (motivo == Tarea::kYaHayAlgo)
        return QStringLiteral("Cuando termine lo que está en marcha, dale a «Volver a comprobar».");
    return QStringLiteral("Desbloquea el iPhone, déjalo enchufado y dale a «Volver a comprobar».");
}

QWidget *VistaVender::sinRespuesta(const QString &porQue)
{
    auto *caja = new Caja(14, Colores::conOpacidad(Colores::textoSecundario(), 0.10));
    caja->setObjectName(QStringLiteral("sinRespuesta"));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(20, 20, 20, 20);
    fila->setSpacing(12);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("exclamationmark.triangle.fill"), Colores::naranja(), 30), 0, Qt::AlignTop);
    auto *textos = new QWidget;
    auto *t = Rotulo::columna(textos, 3);
    t->addWidget(Rotulo::parrafo(QStringLiteral("No he podido comprobarlo"), Letra::seccion()));
    // The reason is shown as it came, and the advice chosen from that same text goes below it in
    // smaller letters.
    t->addWidget(Rotulo::parrafo(porQue, Letra::normal(), Colores::textoSecundario()));
    QLabel *siguiente = Rotulo::parrafo(consejo(porQue), Letra::pequena(), Colores::textoSecundario());
    siguiente->setObjectName(QStringLiteral("consejo"));
    t->addWidget(siguiente);
    fila->addWidget(textos, 1);
    return caja;
}

QWidget *VistaVender::avisoBloqueado(const EstadoParaVender &e)
{
    auto *caja = new Caja(14, Colores::conOpacidad(Colores::naranja(), 0.13));
    caja->setObjectName(QStringLiteral("avisoBloqueado"));
    auto *c = Rotulo::columna(caja, 14, {20, 20, 20, 20});

    auto *arriba = new QWidget;
    auto *fila = new QHBoxLayout(arriba);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("lock.iphone"), Colores::naranja(), 34));
    auto *titulos = new QWidget;
    auto *t = Rotulo::columna(titulos, 3);
    t->addWidget(Rotulo::parrafo(QStringLiteral("NO lo borres todavía"), Letra::seccion(), Colores::naranja()));
    t->addWidget(Rotulo::parrafo(QStringLiteral("Tienes «Buscar mi iPhone» encendido"), Letra::normal(), Colores::textoSecundario()));
    fila->addWidget(titulos, 1);
    c->addWidget(arriba);

    c->addWidget(conNegrita(QStringLiteral("Si borras el iPhone con esto puesto, se queda <b>bloqueado</b>: al encenderlo pedirá "
                                           "el Apple ID y la contraseña de su dueño, y sin eso no sirve para nada. Nadie te lo "
                                           "compraría."),
                            Letra::normal()));
    // The account may be missing from the answer; the row is then left out, while the warning
    // itself stays.
    if (!e.cuenta.isEmpty()) {
        auto *cuenta = new QWidget;
        cuenta->setObjectName(QStringLiteral("cuenta"));
        auto *f = new QHBoxLayout(cuenta);
        f->setContentsMargins(0, 0, 0, 0);
        f->setSpacing(8);
        f->addWidget(Rotulo::simbolo(QStringLiteral("person.crop.circle"), Colores::textoSecundario(), 18));
        // The account is the engine's text: escaped, so it shows exactly as sent.
        f->addWidget(conNegrita(QStringLiteral("Está ligado a la cuenta: <b>") + e.cuenta.toHtmlEscaped() + QStringLiteral("</b>"),
                                Letra::normal()),
                     1);
        c->addWidget(cuenta);
    }
    return caja;
}

// Takes no data: cuerpo() uses it only when the answer says that «Buscar mi iPhone» is off, and
// its text is the same for any iPhone.
QWidget *VistaVender::listoParaBorrar()
{
    auto *caja = new Caja(14, Colores::conOpacidad(Colores::verde(), 0.12));
    caja->setObjectName(QStringLiteral("listoParaBorrar"));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(20, 20, 20, 20);
    fila->setSpacing(12);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("checkmark.shield.fill"), Colores::verde(), 30));
    auto *textos = new QWidget;
    auto *t = Rotulo::columna(textos, 3);
    t->addWidget(Rotulo::parrafo(QStringLiteral("«Buscar mi iPhone» está apagado"), Letra::seccion(), Colores::verde()));
    t->addWidget(Rotulo::parrafo(QStringLiteral("Ya se puede borrar sin que quede bloqueado"), Letra::normal(), Colores::textoSecundario()));
    fila->addWidget(textos, 1);
    return caja;
}

// Lists the six steps in the order to follow, then why the last one is done by hand, then a line
// identifying the iPhone. The same list serves both the blocked and the ready state; only the mark
// of step 3 differs between them.
QWidget *VistaVender::pasos(const EstadoParaVender &e)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("pasos"));
    auto *c = Rotulo::columna(w, 16);
    c->addWidget(Rotulo::parrafo(QStringLiteral("Lo que hay que hacer, por orden"), Letra::seccion()));
    // Read once, so the mark of step 1 and the note on the backup's age describe the same backup.
    const Venta::CopiaCompleta copia = Venta::copiaCompleta(m);
    // The mark depends on there being a complete backup, not on its age: an old one still counts
    // as done, and the note is what tells how old it is.
    c->addWidget(paso(1, QStringLiteral("Guarda todo lo tuyo"),
                      QStringLiteral("Copia de seguridad y fotos al ordenador. Sin esto, lo que borres no vuelve."),
                      QStringLiteral("externaldrive.badge.timemachine"), copia.dias.has_value(), Venta::edadDeLaCopia(copia)));
    c->addWidget(paso(2, QStringLiteral("Saca tus datos de la copia"),
                      QStringLiteral("Mensajes, WhatsApp, contactos y calendario, por si los necesitas después."),
                      QStringLiteral("tray.and.arrow.down"), false));
    // Marked from the phone's answer, so in the blocked state this step is always pending and in
    // the ready one always done.
    c->addWidget(paso(3, QStringLiteral("Apaga «Buscar mi iPhone»"),
                      QStringLiteral("En el iPhone: Ajustes › tu nombre arriba › Buscar › Buscar mi iPhone › apagar. Te pedirá tu "
                                     "contraseña de Apple."),
                      QStringLiteral("location.slash"), !e.bloqueado));
    c->addWidget(paso(4, QStringLiteral("Cierra la sesión de iCloud"),
                      QStringLiteral("En el iPhone: Ajustes › tu nombre arriba › abajo del todo, Cerrar sesión."),
                      QStringLiteral("icloud.slash"), false));
    c->addWidget(paso(5, QStringLiteral("Quita la tarjeta SIM o el eSIM"),
                      QStringLiteral("Si es eSIM: Ajustes › Datos móviles › tu línea › Eliminar eSIM."), QStringLiteral("simcard"),
                      false));
    c->addWidget(paso(6, QStringLiteral("Bórralo del todo"),
                      QStringLiteral("En el iPhone: Ajustes › General › Transferir o restablecer iPhone › Borrar contenidos y ajustes."),
                      QStringLiteral("trash"), false));

    auto *porQue = new Caja(12);
    auto *p = Rotulo::columna(porQue, 8, {16, 16, 16, 16});
    auto *pregunta = new QWidget;
    auto *f = new QHBoxLayout(pregunta);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(6);
    f->addWidget(Rotulo::simbolo(QStringLiteral("questionmark.circle"), Colores::texto(), 18));
    f->addWidget(Rotulo::parrafo(QStringLiteral("¿Por qué el último paso lo haces tú y no yo?"), Letra::boton()), 1);
    p->addWidget(pregunta);
    p->addWidget(Rotulo::parrafo(
        QStringLiteral("Apple no deja borrar un iPhone desde el ordenador por cable: es a propósito, para que nadie pueda vaciarte el "
                       "teléfono con solo enchufarlo. Lo comprobé y en estas herramientas no existe esa orden. Hacerlo desde los "
                       "Ajustes del propio teléfono tarda lo mismo y además desactiva «Buscar mi iPhone» por el camino."),
        Letra::pequena(), Colores::textoSecundario()));
    c->addWidget(porQue);

    // The model decides for the whole line: without it the system and the serial ending are left
    // out too, even if they came.
    if (!e.modelo.isEmpty()) {
        auto *linea = Rotulo::parrafo(QStringLiteral("Este iPhone: ") + e.modelo + QStringLiteral(" · iOS ") + e.sistema
                                        + QStringLiteral(" · nº de serie acabado en ") + e.serie,
                                    Letra::pequena(), Colores::textoTerciario());
        linea->setObjectName(QStringLiteral("lineaDelIPhone"));
        c->addWidget(linea);
    }
    return w;
}

// Builds one step: the badge at the left, then the symbol with the title, the explanation, and the
// note when there is one. `hecho` drives the badge, the word beside the title and the colour of
// the note, so the three agree.
QWidget *VistaVender::paso(int numero, const QString &titulo, const QString &texto, const QString &icono, bool hecho,
                           const QString &nota)
{
    auto *caja = new Caja(12);
    // The number in the name, from paso1 to paso6, lets a single step be found from outside.
    caja->setObjectName(QStringLiteral("paso%1").arg(numero));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(16, 12, 16, 12);
    fila->setSpacing(13);
    fila->addWidget(new Insignia(numero, hecho), 0, Qt::AlignTop);

    auto *textos = new QWidget;
    auto *c = Rotulo::columna(textos, 3);
    auto *arriba = new QWidget;
    auto *f = new QHBoxLayout(arriba);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(7);
    f->addWidget(Rotulo::simbolo(icono, Colores::textoSecundario(), 15));
    f->addWidget(Rotulo::texto(titulo, Letra::boton()));
    if (hecho)
        f->addWidget(Rotulo::texto(QStringLiteral("hecho"), Letra::pequena(), Colores::verde()));
    // Keeps the symbol, the title and the word «hecho» together at the left, whatever the width of
    // the sheet.
    f->addStretch();
    c->addWidget(arriba);
    c->addWidget(Rotulo::parrafo(texto, Letra::normal(), Colores::textoSecundario()));
    // Of the six steps only the first passes a note. It is green once the step is done and orange
    // while it is pending, so the same line can reassure or warn.
    if (!nota.isEmpty())
        c->addWidget(Rotulo::parrafo(nota, Letra::pequena(), hecho ? Colores::verde() : Colores::naranja()));
    fila->addWidget(textos, 1);
    return caja;
}
