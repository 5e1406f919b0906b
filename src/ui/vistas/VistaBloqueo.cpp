/*
 * Builds the screen of a closed lock and keeps it matched to the Cerradura it observes. A click,
 * or Return or Enter by way of the button, ends in desbloquear(), which only asks the lock to
 * open. The lock answers through its `cambiado` signal, and actualizar() then rereads the method,
 * whether a check is running and the last failure. Nothing is set on the screen ahead of that
 * answer.
 */
#include "ui/vistas/VistaBloqueo.h"

#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/vistas/BotonPrincipal.h"
#include "ui/vistas/IndicadorEspera.h"
#include "ui/vistas/LogoGrande.h"
#include "ui/vistas/MarcaBrezal.h"

#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 24;
constexpr int aireSobrePrivacidad = 8;
constexpr int margen = 40;
constexpr qreal ladoLogo = 92;
constexpr qreal ladoMarca = 30;
constexpr qreal letraMarca = 26;
// Large enough to read as the screen's one action.
constexpr QSize tamanoBoton(200, 40);

// The label is created without a parent; the layout it is added to in the constructor gives it
// one.
QLabel *etiqueta(const QFont &fuente, const QColor &color, const QString &nombre)
{
    auto *l = new QLabel;
    l->setObjectName(nombre);
    // The failure sentence and the method come from the lock; none is markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

} // namespace

QList<PintarLogo::Medida> VistaBloqueo::medidasDeLogos()
{
    // The constructor builds both logos from these same two sides, so the sizes prepared ahead are
    // the ones drawn.
    return {LogoGrande::medida(ladoLogo), MarcaBrezal::medida(ladoMarca)};
}

void VistaBloqueo::adelantarLogos(qreal escala)
{
    PintarLogo::adelantar(medidasDeLogos(), escala);
}

VistaBloqueo::VistaBloqueo(Cerradura *cerradura, QWidget *padre)
    : QWidget(padre)
    , observada(cerradura)
    , metodo(etiqueta(Letra::normal(), Colores::textoSecundario(), QStringLiteral("metodo")))
    , boton(new BotonPrincipal(textoBoton()))
    , ocupado(new IndicadorEspera(tamanoBoton.height() * 0.8))
    , fallo(etiqueta(Letra::pequena(), Colores::naranja(), QStringLiteral("motivoFallo")))
{
    QPalette fondo = palette();
    fondo.setColor(QPalette::Window, Marca::fondo());
    setPalette(fondo);
    // A child widget does not fill its own background by default, and the parent would show
    // through instead of the colour set above.
    setAutoFillBackground(true);

    boton->setObjectName(QStringLiteral("desbloquear"));
    boton->setMinimumSize(tamanoBoton);
    connect(boton, &QPushButton::clicked, this, &VistaBloqueo::desbloquear);

    ocupado->setObjectName(QStringLiteral("comprobando"));
    ocupado->setAccessibleName(QStringLiteral("Comprobando"));
    // As tall as the button it stands in for, so nothing below it moves.
    ocupado->setFixedHeight(boton->sizeHint().expandedTo(tamanoBoton).height());

    auto *privacidad = etiqueta(Letra::pequena(), Colores::textoSecundario(), QStringLiteral("privacidad"));
    privacidad->setText(textoPrivacidad());
    // The extra room above belongs to the line itself: a spacer item would
    // add the stack's spacing twice.
    privacidad->setContentsMargins(0, aireSobrePrivacidad, 0, 0);

    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(margen, margen, margen, margen);
    pila->setSpacing(separacion);
    // This stretch and the equal one at the end share the spare height, which keeps the stack
    // centred vertically.
    pila->addStretch(1);
    pila->addWidget(new LogoGrande(ladoLogo), 0, Qt::AlignHCenter);
    pila->addWidget(new MarcaBrezal(ladoMarca, letraMarca), 0, Qt::AlignHCenter);
    pila->addWidget(metodo);
    pila->addWidget(boton, 0, Qt::AlignHCenter);
    pila->addWidget(ocupado, 0, Qt::AlignHCenter);
    pila->addWidget(fallo);
    pila->addWidget(privacidad);
    pila->addStretch(1);

    // Outside a dialog a default button does not answer Return by itself.
    for (const auto tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt treats Return and the keypad's Enter as different keys, so each needs its own
        // shortcut.
        auto *atajo = new QShortcut(QKeySequence(tecla), this);
        // The keys work wherever the focus is in the window, but a shortcut does not fire while
        // the widget that owns it is hidden.
        atajo->setContext(Qt::WindowShortcut);
        connect(atajo, &QShortcut::activated, this, [this] {
            // While a check runs the button is gone, and so is what Return presses.
            if (!boton->isHidden())
                boton->animateClick();
        });
    }

    if (observada)
        connect(observada, &Cerradura::cambiado, this, &VistaBloqueo::actualizar);
    // Fills the labels and picks button or indicator at once, without waiting for the lock's first
    // signal.
    actualizar();
}

Cerradura *VistaBloqueo::cerradura() const
{
    return observada;
}

QString VistaBloqueo::textoMetodo(const QString &metodo)
{
    // "tu clave" becomes "Para entrar hace falta tu clave."; the argument must come without its
    // own full stop.
    return QStringLiteral("Para entrar hace falta ") + metodo + QLatin1Char('.');
}

void VistaBloqueo::showEvent(QShowEvent *evento)
{
    actualizar();
    QWidget::showEvent(evento);
}

void VistaBloqueo::actualizar()
{
    // The QPointer turns null if the lock is destroyed, and the screen then keeps what it last
    // showed.
    if (!observada)
        return;
    metodo->setText(textoMetodo(observada->metodo()));
    const bool comprobando = observada->comprobando();
    // Button and indicator are switched from one reading, so exactly one of them takes up the
    // place.
    boton->setHidden(comprobando);
    ocupado->setHidden(!comprobando);
    const auto &motivo = observada->motivoFallo();
    fallo->setText(motivo.value_or(QString()));
    // Hidden, the label takes neither height nor spacing in the stack; a reason that is present
    // but empty would still keep its place.
    fallo->setHidden(!motivo);
}

void VistaBloqueo::desbloquear()
{
    if (observada)
        observada->abrir();
}
