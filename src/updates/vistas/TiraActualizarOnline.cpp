/*
 * Offers an available online update in a blue strip whose button runs a callback supplied by the
 * owner. Each change signalled by the Actualizador leads to repasar(), which rewrites the text
 * from the current manifest and shows or hides the strip. The strip starts no download itself:
 * what follows the click is up to the callback.
 */
#include "updates/vistas/TiraActualizarOnline.h"

#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"
#include "updates/Actualizador.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// The Actualizador is kept by reference and has to outlive the strip. The callback is taken by
// value and moved into the click handler, so the caller need not keep it.
TiraActualizarOnline::TiraActualizarOnline(Actualizador &a, std::function<void()> alVer, QWidget *padre)
    : QWidget(padre), a(a), texto(new QLabel)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Marca::azul());
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(20, 10, 20, 10);
    fila->setSpacing(12);
    icono = new QLabel;
    fila->addWidget(icono, 0, Qt::AlignVCenter);
    texto->setFont(Letra::boton());
    // By default a label guesses whether its text is rich text. Fixed to plain, any markup in the
    // version string appears as typed characters instead of being rendered.
    texto->setTextFormat(Qt::PlainText);
    // The version is the server's text: a long one wraps rather than widen
    // the window.
    texto->setWordWrap(true);
    texto->setObjectName(QStringLiteral("oferta"));
    fila->addWidget(texto, 1, Qt::AlignVCenter);
    auto *ver = new QPushButton(QStringLiteral("Ver actualización"));
    ver->setFont(Letra::boton());
    connect(ver, &QPushButton::clicked, this, [alVer = std::move(alVer)] {
        // Calling an empty std::function throws, so with no callback the click does nothing.
        if (alVer)
            alVer();
    });
    fila->addWidget(ver, 0, Qt::AlignVCenter);

    connect(&a, &Actualizador::cambiado, this, &TiraActualizarOnline::repasar);
    // Sets the first state by hand, once both labels exist: icono has no value until it is
    // assigned above.
    repasar();
}

void TiraActualizarOnline::repasar()
{
    const bool hay = a.hayActualizacion();
    // Drawn the first time the strip shows, as the restart strip does.
    if (hay && icono->pixmap().isNull())
        icono->setPixmap(Simbolos::imagen(QStringLiteral("arrow.down.circle.fill"), Qt::white, 20));
    // The text is renewed on each change, so a second offer replaces the first while the strip is
    // already showing. A version "2.1" reads "Nueva versión 2.1 de Brezal disponible". With no
    // offer the old text stays, unseen.
    if (hay)
        texto->setText(QStringLiteral("Nueva versión ") + a.estado().manifiesto.version
                       + QStringLiteral(" de Brezal disponible"));
    setVisible(hay);
}
