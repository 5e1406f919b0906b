/*
 * Shows the contact form and, once a message has been taken, a confirmation in its place. Three
 * values hold the state: enviado picks the face, estaEnviando marks a request under way and
 * avisoActual carries the failure text. Handlers change those values and then call repasar, which
 * brings the widgets into line with them. mandar passes the fields to Soporte::enviar, whose
 * answer comes back later through a callback.
 */
#include "updates/vistas/FormularioContacto.h"

#include "core/Color.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BotonPrincipal.h"
#include "updates/Soporte.h"
#include "ui/vistas/Rotulo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kNoEnviado = QStringLiteral("No he podido enviarlo ahora mismo. Revisa tu conexión e inténtalo de nuevo.");

// A title over its one-line field.
QLineEdit *campo(QVBoxLayout *pila, const QString &titulo)
{
    // Neither the layout nor the field is given a parent: adding caja to pila, already set on its
    // widget, hands them over to that widget, which then deletes them.
    auto *caja = new QVBoxLayout;
    caja->setSpacing(6);
    caja->addWidget(Rotulo::parrafo(titulo, Letra::pequena(), Colores::textoSecundario()));
    auto *linea = new QLineEdit;
    linea->setFont(Letra::normal());
    caja->addWidget(linea);
    pila->addLayout(caja);
    return linea;
}

} // namespace

// The text picked here is also what goes out as the request's "tipo", so rewording an entry
// changes what the server receives, not just what is shown.
const QStringList &FormularioContacto::tipos()
{
    static const QStringList t{QStringLiteral("Fallo funcional"), QStringLiteral("Compras y pagos"),
                               QStringLiteral("Dudas"), QStringLiteral("Sugerencia"), QStringLiteral("Otro")};
    return t;
}

FormularioContacto::FormularioContacto(QWidget *padre) : QWidget(padre)
{
    setMaximumWidth(520);
    caras = new QStackedLayout(this);
    formulario = construirFormulario();
    confirmacion = construirConfirmacion();
    caras->addWidget(formulario);
    caras->addWidget(confirmacion);
    // Has to come after both builders, since it touches the stack, the button and the warning row.
    // It also gives the button its first state: with the fields still empty, listo is false and it
    // starts disabled.
    repasar();
}

QWidget *FormularioContacto::construirFormulario()
{
    auto *w = new QWidget;
    auto *pila = new QVBoxLayout(w);
    pila->setContentsMargins(0, 0, 0, 16);
    pila->setSpacing(14);
    pila->addWidget(Rotulo::parrafo(QStringLiteral("¿Una duda, un problema o una sugerencia? Escríbenos y te contestamos."),
                          Letra::normal(), Colores::textoSecundario()));

    auto *cajaTipo = new QVBoxLayout;
    cajaTipo->setSpacing(6);
    cajaTipo->addWidget(Rotulo::parrafo(QStringLiteral("Tipo de consulta"), Letra::pequena(), Colores::textoSecundario()));
    tipo = new QComboBox;
    tipo->addItems(tipos());
    tipo->setFont(Letra::normal());
    cajaTipo->addWidget(tipo, 0, Qt::AlignLeft);
    pila->addLayout(cajaTipo);

    nombre = campo(pila, QStringLiteral("Tu nombre"));
    correo = campo(pila, QStringLiteral("Tu correo (para poder responderte)"));

    auto *cajaMensaje = new QVBoxLayout;
    cajaMensaje->setSpacing(6);
    cajaMensaje->addWidget(Rotulo::parrafo(QStringLiteral("Tu mensaje"), Letra::pequena(), Colores::textoSecundario()));
    mensaje = new QPlainTextEdit;
    mensaje->setFont(Letra::normal());
    mensaje->setMinimumHeight(130);
    // Tab moves on to the next control, as in the one-line fields, instead of typing a tab into
    // the message.
    mensaje->setTabChangesFocus(true);
    cajaMensaje->addWidget(mensaje);
    pila->addLayout(cajaMensaje);

    filaAviso = new QWidget;
    auto *fila = new QHBoxLayout(filaAviso);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    auto *signo = new QLabel;
    signo->setPixmap(Simbolos::imagen(QStringLiteral("exclamationmark.triangle"), Colores::naranja(), 16));
    fila->addWidget(signo, 0, Qt::AlignTop);
    // Starts empty; repasar fills it and shows or hides the whole row, sign included.
    textoAviso = Rotulo::parrafo({}, Letra::pequena(), Colores::naranja());
    fila->addWidget(textoAviso, 1);
    pila->addWidget(filaAviso);

    enviar = new BotonPrincipal(QStringLiteral("Enviar mensaje"));
    enviar->setFont(Letra::boton());
    pila->addWidget(enviar, 0, Qt::AlignLeft);
    pila->addWidget(Rotulo::parrafo(QStringLiteral("Tu mensaje llega a nuestro soporte. No verás ni compartimos ninguna "
                                         "dirección de correo personal."),
                          Letra::pequena(), Colores::textoTerciario()));

    // Each edit runs the check again, so the button follows the text as it is typed. The combo box
    // is left out because listo does not look at the type.
    connect(nombre, &QLineEdit::textChanged, this, &FormularioContacto::repasar);
    connect(correo, &QLineEdit::textChanged, this, &FormularioContacto::repasar);
    connect(mensaje, &QPlainTextEdit::textChanged, this, &FormularioContacto::repasar);
    connect(enviar, &QPushButton::clicked, this, &FormularioContacto::mandar);
    return w;
}

QWidget *FormularioContacto::construirConfirmacion()
{
    auto *w = new QWidget;
    auto *pila = new QVBoxLayout(w);
    pila->setContentsMargins(0, 30, 0, 30);
    pila->setSpacing(10);
    auto *sello = new QLabel;
    sello->setPixmap(Simbolos::imagen(QStringLiteral("checkmark.seal.fill"), Color::hex(0x1BAF7A), 48));
    pila->addWidget(sello, 0, Qt::AlignHCenter);
    auto *titulo = Rotulo::parrafo(QStringLiteral("¡Mensaje enviado!"), Letra::seccion(), Colores::texto());
    titulo->setAlignment(Qt::AlignHCenter);
    pila->addWidget(titulo);
    auto *sub = Rotulo::parrafo(QStringLiteral("Te responderemos al correo que nos has dejado lo antes posible."),
                      Letra::pequena(), Colores::textoSecundario());
    sub->setAlignment(Qt::AlignHCenter);
    pila->addWidget(sub);
    pila->addSpacing(4);
    otro = new QPushButton(QStringLiteral("Escribir otro"));
    pila->addWidget(otro, 0, Qt::AlignHCenter);
    pila->addStretch(1);
    connect(otro, &QPushButton::clicked, this, [this] {
        // Cleared before the message, because clear() can itself fire textChanged and run repasar,
        // which must already find the form as the current face. Name, address and type stay filled
        // in for the next message.
        enviado = false;
        mensaje->clear();
        repasar();
    });
    return w;
}

// Derives everything shown from the state and the fields and changes neither, so it can be called
// at any time and repeated without harm. It sets no text in the edited fields, so it does not
// trigger itself through textChanged.
void FormularioContacto::repasar()
{
    caras->setCurrentWidget(enviado ? confirmacion : formulario);
    enviar->setText(estaEnviando ? QStringLiteral("Enviando…") : QStringLiteral("Enviar mensaje"));
    enviar->setEnabled(!estaEnviando && Soporte::listo(nombre->text(), correo->text(), mensaje->toPlainText()));
    filaAviso->setVisible(avisoActual.has_value());
    textoAviso->setText(avisoActual.value_or(QString()));
}

void FormularioContacto::mandar()
{
    // The button's enabled state follows the same condition, but the check is made here as well so
    // that this method holds the rule by itself: one request at a time, and only with fields that
    // pass.
    if (estaEnviando || !Soporte::listo(nombre->text(), correo->text(), mensaje->toPlainText()))
        return;
    estaEnviando = true;
    // An earlier failure stays on screen while the user edits and goes only here, when a new
    // attempt starts.
    avisoActual.reset();
    repasar();
    // The request does not belong to the form, which may be destroyed before the answer comes; the
    // callback then finds a null pointer instead of a dangling one.
    QPointer<FormularioContacto> yo(this);
    Soporte::enviar(tipo->currentText(), nombre->text(), correo->text(), mensaje->toPlainText(), [yo](bool bien) {
        // A form that left the screen shows nothing.
        if (!yo)
            return;
        // Reset on both outcomes, or the button would stay disabled. After a failure the fields
        // keep their text, so the user can simply press it again.
        yo->estaEnviando = false;
        if (bien)
            yo->enviado = true;
        else
            yo->avisoActual = kNoEnviado;
        yo->repasar();
    });
}
