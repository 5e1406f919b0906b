/*
 * Builds the widgets that viewers place in their own layouts, and carries a file copy from the
 * question to its outcome. Widgets and rows come back without a parent, so the caller's layout has
 * to take them over. Only guardarCopia spans time: the chooser's answer starts a background copy,
 * whose result comes back to a last callback, and each step carries by value what the next one
 * needs.
 */
#include "backupdata/vistas/PiezasVisor.h"

#include "backupdata/viewers/GuardarCopia.h"
#include "core/SegundoPlano.h"
#include "platform/Escritorio.h"
#include "platform/vistas/Elegidor.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Rotulo.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace PiezasVisor {

QPushButton *boton(const QString &texto, const QString &simbolo)
{
    auto *b = new QPushButton(texto);
    b->setFont(Letra::normal());
    if (!simbolo.isEmpty()) {
        b->setIcon(Simbolos::icono(simbolo, Colores::acento()));
        b->setIconSize(QSize(18, 18));
    }
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// campo is an output: it is overwritten with the new field, and whatever it pointed to before is
// neither read nor freed.
QHBoxLayout *filaBusqueda(const QString &indicacion, QLineEdit *&campo, int lados, int arriba, int abajo)
{
    auto *fila = new QHBoxLayout;
    fila->setContentsMargins(lados, arriba, lados, abajo);
    fila->setSpacing(8);
    fila->addWidget(Rotulo::simbolo(QStringLiteral("magnifyingglass"), Colores::textoSecundario(), 18));
    campo = new QLineEdit;
    campo->setFrame(false);
    campo->setPlaceholderText(indicacion);
    campo->setFont(Letra::normal());
    campo->setClearButtonEnabled(true);
    fila->addWidget(campo, 1);
    return fila;
}

QFrame *divisor(Qt::Orientation o)
{
    auto *l = new QFrame;
    l->setFrameShape(o == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    l->setFrameShadow(QFrame::Plain);
    QPalette p = l->palette();
    // A plain-shadowed line is drawn in the WindowText colour, so this role is the one that tints
    // the divider.
    p.setColor(QPalette::WindowText, Colores::separador());
    l->setPalette(p);
    return l;
}

QLabel *titulo(const QString &texto)
{
    auto *l = Rotulo::texto(texto, Letra::titulo(), Colores::texto());
    l->setObjectName(QStringLiteral("titulo"));
    return l;
}

QHBoxLayout *cabecera(QWidget *izquierda, const QList<QPushButton *> &botones, std::function<void()> alCerrar)
{
    auto *fila = new QHBoxLayout;
    fila->setContentsMargins(22, 20, 22, 12);
    fila->addWidget(izquierda, 1);
    for (QPushButton *b : botones)
        fila->addWidget(b);
    auto *cerrar = boton(QStringLiteral("Cerrar"));
    cerrar->setObjectName(QStringLiteral("cerrar"));
    // The button is also the connection's context, so the callback is held as long as the button
    // lives; with an empty one the click does nothing.
    QObject::connect(cerrar, &QPushButton::clicked, cerrar, [alCerrar = std::move(alCerrar)] {
        if (alCerrar)
            alCerrar();
    });
    fila->addWidget(cerrar);
    return fila;
}

void guardarCopia(QWidget *padre, const QString &fichero, std::function<void(bool)> alTerminar)
{
    QPointer<QWidget> guarda(padre);
    Elegidor::Pregunta pregunta;
    pregunta.boton = QStringLiteral("Guardar");
    pregunta.nombre = QFileInfo(fichero).fileName();
    pregunta.inicio = QFileInfo(fichero).absolutePath();
    Elegidor::actual().guardar(padre, pregunta, [guarda, fichero, alTerminar](std::optional<QString> destino) {
        // A cancelled or empty choice ends here, as does a padre destroyed meanwhile, and
        // alTerminar is then not called at all: false means a copy that was tried and failed.
        if (!guarda || !destino || destino->isEmpty())
            return;
        const QString a = *destino;
        SegundoPlano::correr(
            guarda, [fichero, a] { return GuardarCopia::copiar(fichero, a); },
            [guarda, a, alTerminar](GuardarCopia::Resultado r) {
                if (r == GuardarCopia::Resultado::hecho)
                    Escritorio::actual().mostrarEnCarpeta(a);
                else if (guarda)
                    Alerta::abrir(guarda, GuardarCopia::explicar(r));
                if (alTerminar)
                    alTerminar(r == GuardarCopia::Resultado::hecho);
            });
    });
}

}
