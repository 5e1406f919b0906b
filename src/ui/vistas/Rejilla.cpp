/*
 * Builds a column of an optional heading over a DisposicionRejilla, then hands added cells and the
 * column count straight to that inner layout.
 */
#include "ui/vistas/Rejilla.h"

#include "ui/Letra.h"
#include "ui/vistas/DisposicionRejilla.h"

#include <QLabel>
#include <QVBoxLayout>

Rejilla::Rejilla(const QString &titulo, QWidget *padre)
    : QWidget(padre), textoTitulo(titulo), rejilla(new DisposicionRejilla)
{
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(11);
    // Without a title the grid stands alone, with no empty line above it.
    if (!titulo.isEmpty()) {
        auto *cabecera = new QLabel(titulo);
        cabecera->setObjectName(QStringLiteral("titulo"));
        cabecera->setTextFormat(Qt::PlainText);
        cabecera->setFont(Letra::seccion());
        pila->addWidget(cabecera);
    }
    pila->addLayout(rejilla);

    // The number of columns follows the width, so the height does too. The flag makes an outer
    // layout ask for the height at the width it gives.
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

QString Rejilla::titulo() const
{
    return textoTitulo;
}

void Rejilla::anadir(QWidget *celda)
{
    rejilla->addWidget(celda);
}

int Rejilla::columnas() const
{
    return rejilla->columnas();
}
