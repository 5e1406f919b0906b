/*
 * Switches between two pages over one capture session: a choice page that starts the search for
 * the phone, and a live page with the picture and the capture and recording buttons. Searching and
 * recording only call the session; its cambiado signal then runs repasar, which sets page, message
 * and buttons from the session's state. Captures and recordings share one folder under the model's
 * base folder. Failures and capture results are said in a single alert, and hiding the page stops
 * the picture.
 */
#include "insight/vistas/VistaPantalla.h"

#include "core/Modelo.h"
#include "insight/CapturaPantalla.h"
#include "insight/vistas/VistaEspejo.h"
#include "platform/Escritorio.h"
#include "insight/vistas/TextoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPushButton *boton(const QString &t, const QString &simbolo, const QFont &fuente, QWidget *padre)
{
    auto *b = new QPushButton(t, padre);
    b->setFont(fuente);
    // Keeps a focused button from becoming the default one, pressed by Return, when the page sits
    // in a dialog.
    b->setAutoDefault(false);
    if (!simbolo.isEmpty()) {
        b->setIcon(Simbolos::icono(simbolo, Colores::texto()));
        b->setIconSize(QSize(18, 18));
    }
    b->setMinimumHeight(34);
    return b;
}

} // namespace

// The session exists before the body runs, because enVivo hands it by reference to VistaEspejo. As
// a child of this widget it is deleted with it.
VistaPantalla::VistaPantalla(Modelo &modelo, QWidget *padre)
    : QWidget(padre), m(modelo), sesion(new CapturaPantalla(this))
{
    auto *c = new QVBoxLayout(this);
    c->setContentsMargins(4, 4, 4, 4);
    c->setSpacing(0);
    c->addWidget(cabecera());
    c->addSpacing(12);
    pila = new QStackedWidget(this);
    eleccion = rutas();
    vivo = enVivo();
    pila->addWidget(eleccion);
    pila->addWidget(vivo);
    c->addWidget(pila, 1);

    connect(sesion, &CapturaPantalla::cambiado, this, &VistaPantalla::repasar);
    connect(sesion, &CapturaPantalla::fallo, this, [this](const QString &frase) { ponerAviso(frase); });
    // Sets the first state without waiting for a signal. It must come after rutas and enVivo,
    // which create the label and buttons that repasar touches.
    repasar();
}

VistaPantalla::~VistaPantalla() = default;

QWidget *VistaPantalla::cabecera()
{
    auto *w = new QWidget(this);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(textoPlano(QStringLiteral("La pantalla del iPhone"), Letra::seccion(), Colores::texto(), w));
    col->addWidget(textoPlano(QStringLiteral("En vivo en el ordenador. Para enseñar algo, hacer un tutorial o guardar un momento."),
                         Letra::pequena(), Colores::textoSecundario(), w));
    fila->addLayout(col);
    fila->addStretch(1);
    return w;
}

QWidget *VistaPantalla::enVivo()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("enVivo"));
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(14);
    auto *espejo = new VistaEspejo(*sesion, w);
    espejo->setObjectName(QStringLiteral("espejo"));
    espejo->setMinimumHeight(360);
    c->addWidget(espejo, 1);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(14);
    QPushButton *captura = boton(QStringLiteral("Hacer captura"), QStringLiteral("camera"), Letra::boton(), w);
    captura->setObjectName(QStringLiteral("hacerCaptura"));
    connect(captura, &QPushButton::clicked, this, &VistaPantalla::hacerCaptura);
    fila->addWidget(captura);

    // The stop button and the recording sign share the row with the record button; repasar shows
    // either those two or the record button, never all three.
    botonParar = boton(QStringLiteral("Parar grabación"), QStringLiteral("stop.circle.fill"), Letra::boton(), w);
    botonParar->setObjectName(QStringLiteral("pararGrabacion"));
    // Replaces the text-coloured icon that boton has just set with a red one.
    botonParar->setIcon(Simbolos::icono(QStringLiteral("stop.circle.fill"), Colores::rojo()));
    connect(botonParar, &QPushButton::clicked, this, &VistaPantalla::pararGrabacion);
    fila->addWidget(botonParar);
    grabandoRotulo = new QWidget(w);
    grabandoRotulo->setObjectName(QStringLiteral("grabando"));
    {
        auto *g = new QHBoxLayout(grabandoRotulo);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(5);
        auto *punto = new QLabel(grabandoRotulo);
        punto->setPixmap(Simbolos::imagen(QStringLiteral("record.circle"), Colores::rojo(), 18));
        g->addWidget(punto);
        g->addWidget(textoPlano(QStringLiteral("Grabando…"), Letra::normal(), Colores::rojo(), grabandoRotulo));
    }
    fila->addWidget(grabandoRotulo);
    botonGrabar = boton(QStringLiteral("Grabar vídeo"), QStringLiteral("record.circle"), Letra::boton(), w);
    botonGrabar->setObjectName(QStringLiteral("grabar"));
    connect(botonGrabar, &QPushButton::clicked, this, &VistaPantalla::grabar);
    fila->addWidget(botonGrabar);
    fila->addStretch(1);

    auto *carpeta = new QPushButton(QStringLiteral("Abrir la carpeta"), w);
    carpeta->setObjectName(QStringLiteral("abrirCarpeta"));
    carpeta->setFlat(true);
    carpeta->setFont(Letra::normal());
    carpeta->setCursor(Qt::PointingHandCursor);
    carpeta->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(Colores::acento().name()));
    connect(carpeta, &QPushButton::clicked, this, &VistaPantalla::abrirCarpeta);
    fila->addWidget(carpeta);
    c->addLayout(fila);
    return w;
}

const QString VistaPantalla::kComoVerla = QStringLiteral(
    "Enséñala dentro de esta app. Hace falta una entrada de vídeo con el nombre del iPhone: por ejemplo, un receptor de "
    "duplicación de pantalla que la ofrezca como cámara virtual. Ninguna otra cámara se muestra.");

// The stretches at top and bottom keep the block in the middle of the page. The message label
// starts empty and gets its text from repasar.
QWidget *VistaPantalla::rutas()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("eleccion"));
    auto *c = new QVBoxLayout(w);
    c->setSpacing(18);
    c->addStretch(1);
    auto *icono = new QLabel(w);
    icono->setPixmap(Simbolos::imagen(QStringLiteral("apps.iphone"), Colores::acento(), 54));
    icono->setAlignment(Qt::AlignCenter);
    c->addWidget(icono);
    QLabel *titulo = textoPlano(QStringLiteral("Ver la pantalla del iPhone en el ordenador"), Letra::seccion(), Colores::texto(), w);
    titulo->setAlignment(Qt::AlignCenter);
    c->addWidget(titulo);

    // Sentences of the search, some with the system's own error text.
    mensaje = textoPlano(QString(), Letra::normal(), Colores::textoSecundario(), w);
    mensaje->setObjectName(QStringLiteral("mensaje"));
    mensaje->setAlignment(Qt::AlignCenter);
    mensaje->setWordWrap(true);
    // repasar computes the label's height for this same 460, so the two numbers must change
    // together or the text no longer fits its height.
    mensaje->setFixedWidth(460);
    c->addWidget(mensaje, 0, Qt::AlignHCenter);

    auto *bloque = new QVBoxLayout;
    bloque->setSpacing(8);
    QPushButton *aqui = boton(QStringLiteral("Verla aquí dentro (en pruebas)"), QStringLiteral("rectangle.inset.filled"),
                              Letra::normal(), w);
    aqui->setObjectName(QStringLiteral("verAquiDentro"));
    aqui->setMaximumWidth(320);
    connect(aqui, &QPushButton::clicked, this, &VistaPantalla::verAquiDentro);
    bloque->addWidget(aqui, 0, Qt::AlignHCenter);
    QLabel *pie = textoPlano(kComoVerla, Letra::pequena(), Colores::textoSecundario(), w);
    pie->setObjectName(QStringLiteral("comoVerla"));
    pie->setAlignment(Qt::AlignCenter);
    pie->setWordWrap(true);
    pie->setFixedWidth(420);
    // Wrapped text in a stretched column gets its lines' height only when asked for.
    pie->setMinimumHeight(pie->heightForWidth(420));
    bloque->addWidget(pie, 0, Qt::AlignHCenter);
    c->addLayout(bloque);
    c->addStretch(1);
    w->setMinimumHeight(420);
    return w;
}

// Reads everything afresh from the session and remembers nothing between calls, so it can run
// after any change, however many times.
void VistaPantalla::repasar()
{
    pila->setCurrentWidget(sesion->disponible() ? vivo : eleccion);
    // The text goes in first, since the minimum height below is computed from it.
    mensaje->setText(sesion->mensaje().value_or(QString()));
    // An empty label has no height for a width (−1), which is no minimum.
    mensaje->setMinimumHeight(std::max(0, mensaje->heightForWidth(460)));
    mensaje->setVisible(sesion->mensaje().has_value());
    const bool g = sesion->grabando();
    botonParar->setVisible(g);
    grabandoRotulo->setVisible(g);
    botonGrabar->setVisible(!g);
}

// Makes the folder on request: mkpath also creates missing parents and accepts a folder that
// already exists, so callers need no check of their own. A base of "/a/b" gives "/a/b/Capturas de
// pantalla".
QString VistaPantalla::carpetaPantalla() const
{
    const QString carpeta = QDir(m.carpetaBase()).filePath(QStringLiteral("Capturas de pantalla"));
    QDir().mkpath(carpeta);
    return carpeta;
}

void VistaPantalla::hacerCaptura()
{
    // If the answer comes after the page is deleted, the QPointer is null and the callback does
    // nothing.
    QPointer<VistaPantalla> yo(this);
    sesion->hacerCaptura(carpetaPantalla(), [yo](const std::optional<QString> &ruta) {
        if (!yo)
            return;
        // No path means the capture failed; with one, the new file is shown in its folder.
        if (!ruta) {
            yo->ponerAviso(QStringLiteral("No se pudo capturar."));
            return;
        }
        yo->ponerAviso(QStringLiteral("Captura guardada."));
        Escritorio::actual().mostrarEnCarpeta(*ruta);
    });
}

void VistaPantalla::grabar()
{
    // The buttons are left alone here; they change in repasar when the session emits cambiado.
    sesion->empezarAGrabar(carpetaPantalla());
}

void VistaPantalla::pararGrabacion()
{
    sesion->pararGrabacion();
}

void VistaPantalla::abrirCarpeta()
{
    m.abrirEnFinder(carpetaPantalla());
}

void VistaPantalla::verAquiDentro()
{
    const auto &d = m.seleccionado();
    // Without a selected device the search falls back to the plain name "iPhone".
    sesion->buscarIPhone(d ? d->nombre : QStringLiteral("iPhone"));
}

// Keeps to one alert at a time: no text closes the open one, a new text replaces the words in it,
// and a window is opened only when there is none. Two failures in a row leave one window with the
// second sentence.
void VistaPantalla::ponerAviso(std::optional<QString> t)
{
    textoAviso = std::move(t);
    if (!textoAviso) {
        if (alerta)
            alerta->close();
        return;
    }
    if (alerta) {
        alerta->setText(*textoAviso);
        return;
    }
    alerta = Alerta::abrir(this, *textoAviso);
    QPointer<VistaPantalla> yo(this);
    // Closing the alert clears the stored text, so textoAviso does not outlast its window.
    connect(alerta, &QMessageBox::finished, this, [yo] {
        if (yo)
            yo->textoAviso.reset();
    });
}

void VistaPantalla::hideEvent(QHideEvent *evento)
{
    // Leaving the page stops the picture; a recording goes on to its end.
    QWidget::hideEvent(evento);
    // A spontaneous hide comes from the window system, such as minimising, and leaves the picture
    // running; a hide made by the program, such as changing page, stops it.
    if (!evento->spontaneous())
        sesion->parar();
}
