#pragma once

#include <QColor>
#include <QString>
#include <QUuid>

// One card of the statistics page: a symbol, the figure already written out
// and its caption.
struct Cifra
{
    Cifra(QString icono, QString valor, QString etiqueta, QColor color)
        : id(QUuid::createUuid()), icono(std::move(icono)), valor(std::move(valor)), etiqueta(std::move(etiqueta)),
          color(color)
    {
    }

    QUuid id;
    QString icono;
    QString valor;
    QString etiqueta;
    QColor color;
};
