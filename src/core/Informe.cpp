/*
 * Builds a report and its parts, the cards and the blocks of bars. Each constructor takes its
 * texts and lists by value, moves them into the new object and gives it a fresh random UUID, so
 * two objects built from equal data still differ in `identidad`.
 */
#include "core/Informe.h"

#include <utility>

Informe::Tarjeta::Tarjeta(QString valor, QString etiqueta, QString icono, std::optional<int> color)
    : valor(std::move(valor)), etiqueta(std::move(etiqueta)), icono(std::move(icono)), color(color),
      identidad(QUuid::createUuid())
{
}

// `proporcion` is kept exactly as given, so its range is whatever the caller passes.
Informe::Barra::Barra(QString nombre, double proporcion, QString texto, std::optional<int> color)
    : nombre(std::move(nombre)), proporcion(proporcion), texto(std::move(texto)), color(color),
      identidad(QUuid::createUuid())
{
}

Informe::BloqueBarras::BloqueBarras(QString titulo, std::optional<QString> pie, QList<Barra> barras, bool porCategorias)
    : titulo(std::move(titulo)), pie(std::move(pie)), barras(std::move(barras)), porCategorias(porCategorias),
      identidad(QUuid::createUuid())
{
}

Informe::Informe(QString titulo, std::optional<QString> subtitulo, QList<Tarjeta> tarjetas, QList<BloqueBarras> bloques,
                 std::optional<QString> nota, std::optional<QString> fichero, std::optional<QString> carpeta)
    : titulo(std::move(titulo)), subtitulo(std::move(subtitulo)), tarjetas(std::move(tarjetas)),
      bloques(std::move(bloques)), nota(std::move(nota)), fichero(std::move(fichero)), carpeta(std::move(carpeta)),
      identidad(QUuid::createUuid())
{
}
