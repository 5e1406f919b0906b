/*
 * Draws the update page from the state of an Actualizador: a fixed heading and version card, then
 * one replaceable block for the current state. The change signal leads to repasar(), which either
 * refreshes the progress bar in place or throws the block away and has estadoVista() build
 * another. Buttons in the block call back into the Actualizador, whose next signal closes the
 * circle. The pointers to the bar, its text and the result to scroll to belong to the current
 * block and are reset before each rebuild. The Actualizador has to outlive the page.
 */
#include "updates/vistas/VistaActualizar.h"

#include "core/Color.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BarraFina.h"
#include "ui/vistas/BotonPrincipal.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/LogoGrande.h"
#include "ui/vistas/MarcaBrezal.h"
#include "ui/vistas/Tarjeta.h"
#include "updates/Actualizador.h"
#include "ui/vistas/Rotulo.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Lays out one state: symbol, title over subtitle, and an optional control at the right. The
// control may be null, as in the offer card, whose button sits below it; otherwise the card takes
// ownership through its layout.
Tarjeta *tarjeta(const QColor &color, const QString &icono, const QString &titulo, const QString &sub,
                 QWidget *accion)
{
    auto *t = new Tarjeta;
    auto *fila = new QHBoxLayout(t);
    fila->setContentsMargins(18, 18, 18, 18);
    fila->setSpacing(14);
    fila->addWidget(Rotulo::simbolo(icono, color, 30), 0, Qt::AlignVCenter);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(3);
    textos->addWidget(Rotulo::parrafo(titulo, Letra::seccion()));
    textos->addWidget(Rotulo::parrafo(sub, Letra::pequena(), Colores::textoSecundario()));
    fila->addLayout(textos, 1);
    if (accion)
        fila->addWidget(accion, 0, Qt::AlignVCenter);
    return t;
}

QPushButton *boton(const QString &titulo, std::function<void()> accion)
{
    auto *b = new QPushButton(titulo);
    b->setFont(Letra::normal());
    b->setMinimumHeight(34);
    // With the button as context, the connection ends when the button is deleted, so an action
    // cannot fire from a discarded block.
    QObject::connect(b, &QPushButton::clicked, b, std::move(accion));
    return b;
}

} // namespace

VistaActualizar::VistaActualizar(Actualizador &a, QWidget *padre) : QWidget(padre), a(a)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(4, 4, 4, 4);
    pila->setSpacing(18);

    auto *cabeza = new QVBoxLayout;
    cabeza->setSpacing(3);
    cabeza->addWidget(Rotulo::parrafo(QStringLiteral("Actualizar"), Letra::titulo()));
    cabeza->addWidget(Rotulo::parrafo(QStringLiteral("Comprueba si hay una versión más nueva de Brezal."), Letra::pequena(),
                            Colores::textoSecundario()));
    pila->addLayout(cabeza);

    auto *version = new Tarjeta;
    auto *fila = new QHBoxLayout(version);
    fila->setContentsMargins(18, 18, 18, 18);
    fila->setSpacing(14);
    fila->addWidget(new LogoGrande(54), 0, Qt::AlignVCenter);
    auto *marca = new QVBoxLayout;
    marca->setSpacing(2);
    marca->addWidget(new MarcaBrezal(22, 18), 0, Qt::AlignLeft);
    marca->addWidget(Rotulo::parrafo(QStringLiteral("Versión ") + Actualizador::versionActual(), Letra::normal(),
                           Colores::textoSecundario()));
    fila->addLayout(marca);
    fila->addStretch(1);
    pila->addWidget(version);

    // An empty slot between the version card and the stretch. repasar() swaps the block inside it,
    // so the replacement lands in the same place.
    lugarEstado = new QVBoxLayout;
    lugarEstado->setContentsMargins(0, 0, 0, 0);
    pila->addLayout(lugarEstado);
    pila->addStretch(1);

    connect(&a, &Actualizador::cambiado, this, &VistaActualizar::repasar);
    repasar();
}

// Both the first build and the later refreshes of the bar take their text from here. The two
// phases known by constant get whole sentences and ignore the progress; any other phase name is
// used as the label itself, followed by the percentage.
QString VistaActualizar::textoProgreso(const QString &fase, double progreso)
{
    if (fase == Actualizador::kInstalando)
        return QStringLiteral("Instalando… la app se reiniciará sola en un momento.");
    if (fase == Actualizador::kEsperando)
        return QStringLiteral("Lista para instalar. Espera a que respondas a la pregunta: para instalarla la app "
                              "se cierra, y hay algo en marcha.");
    // Cut, never rounded: 0.999 is still 99 %.
    const auto por100 = static_cast<long long>(std::trunc(progreso * 100));
    return fase + QStringLiteral("… ") + QString::number(por100) + QLatin1Char('%');
}

void VistaActualizar::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // Asks by itself only while nothing has been checked yet. Show events come each time the page
    // reappears, and without this test each one would start a new check and replace the result on
    // screen.
    if (a.estado().caso == Actualizador::Estado::sinComprobar)
        a.comprobar();
}

void VistaActualizar::repasar()
{
    const auto &e = a.estado();
    // The key holds what changes the block's widgets or fixed texts. Progress is left out, or the
    // block would be rebuilt at each step of a download. Of the phase only "installing or not"
    // counts; other phase changes just renew the text over the bar. The notice gives two entries,
    // so an empty notice still differs from none.
    const auto nueva = std::tuple{int(e.caso), e.manifiesto.version + QLatin1Char('\n') + e.manifiesto.notas, e.mensaje,
                                  a.descargando(), a.avisoDescarga().has_value(), a.avisoDescarga().value_or(QString()),
                                  a.fase() == Actualizador::kInstalando};
    // On the first run there is no block yet, so one is built whatever the key says.
    if (estadoActual && nueva == forma) {
        if (barra) {
            const bool instalando = a.fase() == Actualizador::kInstalando;
            textoBarra->setText(textoProgreso(a.fase(), a.progreso()));
            // While installing, the bar is full whatever the progress says. Otherwise the fraction
            // is scaled and cut: with a maximum of 1000, 0.4237 becomes 423.
            barra->setValue(instalando ? barra->maximum() : int(a.progreso() * barra->maximum()));
        }
        return;
    }
    forma = nueva;
    if (estadoActual) {
        lugarEstado->removeWidget(estadoActual);
        estadoActual->hide();
        // Deleted later, not at once: if the change was set off by a button of this very block,
        // that button is still handling its click. Hidden now, it does not overlap the new block
        // meanwhile.
        estadoActual->deleteLater();
    }
    // These point into the block just discarded. The QPointer would clear itself only at the real
    // deletion, which is still to come, so it is reset by hand as well. This has to precede
    // estadoVista(), which may set all three again.
    textoBarra = nullptr;
    barra = nullptr;
    resultado = nullptr;
    estadoActual = estadoVista();
    lugarEstado->addWidget(estadoActual);
    estadoActual->show();
    // Pressed at the foot of a short column, the button's answer would come
    // below what shows, with nothing changed in view. Once laid out.
    if (resultado)
        QMetaObject::invokeMethod(this, &VistaActualizar::mostrarResultado, Qt::QueuedConnection);
}

void VistaActualizar::mostrarResultado()
{
    // The call was queued, so by now the block may have been replaced by one with no result, or
    // the page hidden.
    if (!resultado || !isVisible())
        return;
    QScrollArea *area = nullptr;
    // Climbs to the nearest scroll area among the ancestors; a page placed outside one has nothing
    // to scroll.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget())
        return;
    // Delivers the pending layout requests first. Without them the new block could still have its
    // old geometry, and the area would scroll to the wrong place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    area->ensureWidgetVisible(resultado, 0, 18);
}

// Returns a new widget without a parent, which repasar() puts in the slot. For an offer it also
// sets resultado, and with a download running the bar pointers, as a side effect.
QWidget *VistaActualizar::estadoVista()
{
    const auto &e = a.estado();
    auto comprobar = [this] { a.comprobar(); };
    switch (e.caso) {
    case Actualizador::Estado::sinComprobar:
    // Not yet checked and checking look the same, as showing the page starts the first check.
    case Actualizador::Estado::comprobando: {
        auto *w = new QWidget;
        auto *fila = new QHBoxLayout(w);
        fila->setContentsMargins(0, 8, 0, 8);
        fila->setSpacing(10);
        fila->addWidget(new IndicadorEspera(18));
        fila->addWidget(Rotulo::parrafo(QStringLiteral("Comprobando actualizaciones…"), Letra::normal(), Colores::textoSecundario()), 1);
        return w;
    }
    case Actualizador::Estado::alDia:
        return tarjeta(Color::hex(0x1BAF7A), QStringLiteral("checkmark.seal.fill"), QStringLiteral("Estás al día"),
                       QStringLiteral("Tienes la última versión de Brezal."), boton(QStringLiteral("Buscar de nuevo"), comprobar));
    case Actualizador::Estado::sinConexion:
        return tarjeta(Colores::naranja(), QStringLiteral("wifi.slash"), QStringLiteral("Sin conexión"),
                       QStringLiteral("No he podido comprobar si hay actualizaciones. Inténtalo cuando tengas internet."),
                       boton(QStringLiteral("Reintentar"), comprobar));
    case Actualizador::Estado::error:
        return tarjeta(Colores::naranja(), QStringLiteral("exclamationmark.triangle.fill"),
                       QStringLiteral("No se pudo comprobar"), e.mensaje, boton(QStringLiteral("Reintentar"), comprobar));
    case Actualizador::Estado::disponible:
        return oferta();
    }
    // Reached only by a value outside the cases above. The caller uses the result without a null
    // test, so it gets an empty widget.
    return new QWidget;
}

QWidget *VistaActualizar::oferta()
{
    // A copy, which the install button's handler copies again: a click installs the version this
    // card announced, even if the state has changed since.
    const Actualizador::Manifiesto m = a.estado().manifiesto;
    auto *w = new QWidget;
    auto *pila = new QVBoxLayout(w);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(14);
    pila->addWidget(tarjeta(Marca::azul(), QStringLiteral("arrow.down.circle.fill"),
                            QStringLiteral("¡Nueva versión ") + m.version + QStringLiteral(" disponible!"),
                            QStringLiteral("Tienes la ") + Actualizador::versionActual()
                                + QStringLiteral(". Descarga la actualización para tener las últimas mejoras."),
                            nullptr));
    if (!m.notas.isEmpty()) {
        auto *notas = new Tarjeta;
        auto *columna = new QVBoxLayout(notas);
        columna->setContentsMargins(16, 16, 16, 16);
        columna->setSpacing(6);
        columna->addWidget(Rotulo::parrafo(QStringLiteral("Novedades"), Letra::boton()));
        columna->addWidget(Rotulo::parrafo(m.notas, Letra::normal(), Colores::textoSecundario()));
        pila->addWidget(notas);
    }
    // Exactly one of three follows the notes: the progress, an explanation where installing is not
    // possible, or the install button.
    if (a.descargando()) {
        resultado = bloqueProgreso();
        pila->addWidget(resultado);
    } else if (!Actualizador::sePuedeInstalar()) {
        pila->addWidget(Rotulo::parrafo(Actualizador::textoSinCarpetaPropia(),
                              Letra::normal(), Colores::textoSecundario()));
    } else {
        auto *instalar = new BotonPrincipal(QStringLiteral("Actualizar ahora"));
        instalar->setIcon(Simbolos::icono(QStringLiteral("arrow.down.circle"), Qt::white));
        instalar->setFont(Letra::boton());
        instalar->setMaximumWidth(320);
        connect(instalar, &QPushButton::clicked, this, [this, m] { a.instalar(m); });
        pila->addWidget(instalar, 0, Qt::AlignLeft);
        pila->addWidget(Rotulo::parrafo(QStringLiteral("Se descarga, se comprueba que es la versión oficial y se instala sola "
                                             "sobre la anterior. La app se reiniciará al terminar."),
                              Letra::pequena(), Colores::textoTerciario()));
    }
    // Independent of the three branches above. Coming last, it takes over resultado, so if there
    // were progress and a notice together, the page would scroll to the notice.
    if (const auto aviso = a.avisoDescarga()) {
        resultado = new QWidget;
        auto *fila = new QHBoxLayout(resultado);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(6);
        fila->addWidget(Rotulo::simbolo(QStringLiteral("exclamationmark.triangle"), Colores::naranja(), 16), 0, Qt::AlignTop);
        fila->addWidget(Rotulo::parrafo(*aviso, Letra::pequena(), Colores::naranja()), 1);
        pila->addWidget(resultado);
    }
    return w;
}

QWidget *VistaActualizar::bloqueProgreso()
{
    auto *w = new QWidget;
    auto *columna = new QVBoxLayout(w);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    const bool instalando = a.fase() == Actualizador::kInstalando;
    textoBarra = Rotulo::parrafo(textoProgreso(a.fase(), a.progreso()), Letra::normal());
    barra = new BarraFina;
    barra->setRange(0, 1000);
    barra->setTextVisible(false);
    // The bar starts at the current progress, since the block may be built midway. The 1000 here
    // has to match the range above; repasar() reads it back through maximum().
    barra->setValue(instalando ? 1000 : int(a.progreso() * 1000));
    QPalette p = barra->palette();
    p.setColor(QPalette::Highlight, Marca::azul());
    barra->setPalette(p);
    columna->addWidget(textoBarra);
    columna->addWidget(barra);
    return w;
}
