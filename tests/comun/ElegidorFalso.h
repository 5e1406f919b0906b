#pragma once

#include "platform/vistas/Elegidor.h"

#include <QStringList>

#include <memory>
#include <optional>

// Open panels that answer at once with what the test set, and note each
// question as "carpeta <mensaje>|<botón>|<inicio>", "ficheros <mensaje>|<botón>" or
// "guardar <mensaje>|<botón>|<nombre>", followed by "|<filtros joined by ;>" when
// the question has filters.
class ElegidorFalso : public Elegidor
{
public:
    void carpeta(QWidget *padre, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta) override;
    void ficheros(QWidget *padre, const Pregunta &pregunta, std::function<void(QStringList)> respuesta) override;
    void guardar(QWidget *padre, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta) override;

    std::optional<QString> carpetaElegida;   // none: cancelled
    QStringList ficherosElegidos;             // empty: cancelled
    std::optional<QString> guardarEn;         // none: cancelled
    QStringList preguntas;
    QStringList inicios;                      // the folder each question starts in

    // Puts a new one in place and gives it; it stays until the next one or
    // Elegidor::poner(nullptr).
    static std::shared_ptr<ElegidorFalso> instalar();
};
