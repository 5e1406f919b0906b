/*
 * Answers each question inside the call itself, with the value the test left in the matching
 * field, after noting the question's text and its starting folder. The two lists grow together, so
 * the same index in both is the same question.
 */
#include "ElegidorFalso.h"

void ElegidorFalso::carpeta(QWidget *, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta)
{
    preguntas << QStringLiteral("carpeta %1|%2|%3").arg(pregunta.mensaje, pregunta.boton, pregunta.inicio);
    inicios << pregunta.inicio;
    // Called last: the callback may ask another question, which must be noted after this one.
    respuesta(carpetaElegida);
}

void ElegidorFalso::ficheros(QWidget *, const Pregunta &pregunta, std::function<void(QStringList)> respuesta)
{
    preguntas << QStringLiteral("ficheros %1|%2").arg(pregunta.mensaje, pregunta.boton);
    inicios << pregunta.inicio;
    respuesta(ficherosElegidos);
}

void ElegidorFalso::guardar(QWidget *, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta)
{
    QString linea = QStringLiteral("guardar %1|%2|%3").arg(pregunta.mensaje, pregunta.boton, pregunta.nombre);
    if (!pregunta.filtros.isEmpty())
        linea += QLatin1Char('|') + pregunta.filtros.join(QLatin1Char(';'));
    preguntas << linea;
    inicios << pregunta.inicio;
    respuesta(guardarEn);
}

std::shared_ptr<ElegidorFalso> ElegidorFalso::instalar()
{
    auto e = std::make_shared<ElegidorFalso>();
    Elegidor::poner(e);
    return e;
}
