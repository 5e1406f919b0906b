#include "ui/vistas/paginas/VistaClaveCifrado.h"

#include "core/Texto.h"

#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BotonPrincipal.h"
#include "ui/vistas/Rotulo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 18;
constexpr int margen = 28;

QLineEdit *campo(const QString &indicacion)
{
    auto *c = new QLineEdit;
    c->setEchoMode(QLineEdit::Password);
    c->setPlaceholderText(indicacion);
    c->setFont(Letra::normal());
    // Nothing typed here may leave the field but through the model.
    c->setContextMenuPolicy(Qt::NoContextMenu);
    c->setDragEnabled(false);
    return c;
}

} // namespace

VistaClaveCifrado::VistaClaveCifrado(Modelo &m, std::function<void(bool)> alCerrar, QWidget *padre)
    : QWidget(padre)
    , m(m)
    , alCerrar(std::move(alCerrar))
    , anterior(m.claveAnterior())
    , clave(campo(QStringLiteral("Contraseña (mínimo 6 caracteres)")))
    , repetida(campo(QStringLiteral("Repítela")))
    , noAdmisible(Rotulo::parrafo(textoNoAdmisible(), Letra::pequena(), Colores::rojoAviso()))
    , cancelar(new QPushButton(QStringLiteral("Cancelar")))
    , activar(new BotonPrincipal(QStringLiteral("Activar y hacer la copia")))
{
    setFixedWidth(ancho);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(margen, margen, margen, margen);
    pila->setSpacing(separacion);

    auto *titulo = Rotulo::parrafo(anterior ? QStringLiteral("Contraseña de tus copias") : QStringLiteral("Copia cifrada"),
                         Letra::titulo(), Colores::texto());
    pila->addWidget(titulo);
    pila->addWidget(Rotulo::parrafo(anterior ? textoAnterior()
                                   : QStringLiteral("Sin cifrar, el iPhone deja fuera de la copia tus contraseñas del "
                                                    "Llavero, los datos de Salud y parte de WhatsApp. Con cifrado se "
                                                    "copia todo."),
                          Letra::normal(), Colores::textoSecundario()));
    if (anterior) {
        clave->setPlaceholderText(QStringLiteral("La contraseña que pusiste"));
        activar->setText(QStringLiteral("Comprobar y guardar"));
        repetida->hide();
    }
    clave->setObjectName(QStringLiteral("clave"));
    repetida->setObjectName(QStringLiteral("claveRepetida"));
    pila->addWidget(clave);
    pila->addWidget(repetida);

    // The backup tool silently drops every character outside printable ASCII,
    // so such a password would not be the one the iPhone gets: the person is
    // told why the button stays off.
    noAdmisible->setObjectName(QStringLiteral("noAdmisible"));
    noAdmisible->hide();
    pila->addWidget(noAdmisible);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    auto *signo = new QLabel;
    const int lado = QFontMetrics(Letra::pequena()).height();
    signo->setPixmap(Simbolos::imagen(QStringLiteral("exclamationmark.triangle.fill"), Colores::naranja(), lado));
    signo->setAlignment(Qt::AlignTop);
    fila->addWidget(signo, 0, Qt::AlignTop);
    fila->addWidget(Rotulo::parrafo(QStringLiteral("Si pierdes esta contraseña, las copias no se podrán recuperar NUNCA. "
                                         "Se guarda en el llavero del sistema."),
                          Letra::pequena(), Colores::naranja()),
                    1);
    pila->addLayout(fila);
    pila->addWidget(Rotulo::parrafo(QStringLiteral("El iPhone te pedirá confirmarlo en su pantalla."), Letra::pequena(),
                          Colores::textoSecundario()));

    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    cancelar->setFont(Letra::normal());
    cancelar->setObjectName(QStringLiteral("cancelar"));
    activar->setFont(Letra::boton());
    activar->setObjectName(QStringLiteral("activar"));
    // Return is taken by the fields themselves: a dialog's default button
    // would fire a second time on the same key.
    cancelar->setAutoDefault(false);
    activar->setAutoDefault(false);
    cancelar->setMinimumSize(cancelar->sizeHint().width() + 28, activar->sizeHint().height());
    botones->addWidget(cancelar);
    botones->addWidget(activar);
    pila->addLayout(botones);

    connect(cancelar, &QPushButton::clicked, this, [this] { cerrar(false); });
    connect(activar, &QPushButton::clicked, this, [this] { cerrar(true); });
    for (QLineEdit *c : {clave, repetida}) {
        connect(c, &QLineEdit::returnPressed, this, [this] {
            if (activar->isEnabled())
                cerrar(true);
        });
    }
    connect(clave, &QLineEdit::textEdited, this, [this](const QString &t) { this->m.ponerClave(t); });
    connect(repetida, &QLineEdit::textEdited, this, [this](const QString &t) { this->m.ponerClaveRepetida(t); });
    connect(&m, &Modelo::cambiado, this, &VistaClaveCifrado::leerModelo);

    leerModelo();
    clave->setFocus();
}

VistaClaveCifrado::~VistaClaveCifrado()
{
    // Whatever the fields still hold goes with them, undo history included.
    clave->setText(QString());
    repetida->setText(QString());
}

QString VistaClaveCifrado::textoAnterior()
{
    return QStringLiteral("Este iPhone ya cifra sus copias con una contraseña que pusiste antes; la copia se hace "
                          "igual. Escríbela para poder devolverla y revisarla: solo la guardo si el iPhone dice que "
                          "es la buena.");
}

QString VistaClaveCifrado::textoNoAdmisible()
{
    return QStringLiteral("Usa solo letras sin tildes ni eñes, números, espacios y signos corrientes: "
                          "la herramienta de copias se come el resto sin avisar y luego la contraseña no abriría "
                          "tus copias.");
}

int VistaClaveCifrado::caracteres(const QString &texto)
{
    return Texto::caracteres(texto);
}

bool VistaClaveCifrado::iguales(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool VistaClaveCifrado::aceptable(const QString &clave, const QString &repetida)
{
    return caracteres(clave) >= minimoCaracteres && iguales(clave, repetida) && Tarea::claveAdmisible(clave);
}

void VistaClaveCifrado::leerModelo()
{
    // setText also drops the undo history, so a cleared password cannot come
    // back with Ctrl+Z; a field that already shows the text keeps its cursor.
    if (clave->text() != m.clave())
        clave->setText(m.clave());
    if (repetida->text() != m.claveRepetida())
        repetida->setText(m.claveRepetida());
    repasar();
}

void VistaClaveCifrado::repasar()
{
    const QString c = clave->text();
    // A password set elsewhere is whatever it is: only the iPhone can say
    // whether it is the right one.
    const bool vale = anterior ? !c.isEmpty() && !Tarea::claveDemasiadoLarga(c) : aceptable(c, repetida->text());
    activar->setEnabled(!resuelta && vale);
    // The tool keeps only the first 255 bytes, whoever set the password.
    noAdmisible->setText(Tarea::claveDemasiadoLarga(c) ? Tarea::kClaveDemasiadoLarga : textoNoAdmisible());
    noAdmisible->setVisible(!c.isEmpty() && !Tarea::claveAdmisible(c));
}

void VistaClaveCifrado::cerrar(bool aceptada)
{
    // One answer only, even when Return and a click arrive together.
    if (resuelta)
        return;
    resuelta = true;
    activar->setEnabled(false);
    if (alCerrar)
        alCerrar(aceptada);
}
