#pragma once

#include "security/EstadoParaVender.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Modelo;
class QScrollArea;

// The prepare-to-sell sheet: whether the iPhone can be erased without staying
// locked to its owner, then the six steps in order, marking those the
// application sees for itself. It changes nothing: its buttons call back.
class VistaVender : public QWidget
{
    Q_OBJECT
public:
    // What the body shows.
    enum class Cara {
        esperando,       // a check is running
        sinRespuesta,    // the last check ended without its answer
        bloqueado,       // «Buscar mi iPhone» is on
        listo,           // it can be erased
    };

    VistaVender(Modelo &m, std::optional<EstadoParaVender> estado, std::function<void()> alCerrar,
                std::function<void()> alComprobar, QWidget *padre = nullptr);

    // The opener hands over each new answer, or why none came.
    void ponerEstado(std::optional<EstadoParaVender> estado, std::optional<QString> motivo = std::nullopt);

    Cara cara() const;
    // Which of the six steps show as done, in order.
    QList<bool> hechos() const;

    QSize sizeHint() const override;

    // What to do next after a check that gave no answer for `motivo`: only
    // an iPhone that was asked can want unlocking.
    static QString consejo(const QString &motivo);

private:
    void pintar();
    // The title of a task the check is waiting for, or nothing.
    QString otraTarea() const;
    QWidget *cabecera();
    QWidget *cuerpo();
    QWidget *pie();
    QWidget *avisoBloqueado(const EstadoParaVender &e);
    QWidget *listoParaBorrar();
    QWidget *pasos(const EstadoParaVender &e);
    QWidget *sinRespuesta(const QString &motivo);
    QWidget *paso(int numero, const QString &titulo, const QString &texto, const QString &icono, bool hecho,
                  const QString &nota = {});

    Modelo &m;
    std::optional<EstadoParaVender> estado;
    std::optional<QString> motivo;
    std::function<void()> alCerrar;
    std::function<void()> alComprobar;
    QScrollArea *desplazable = nullptr;
    QString pintado;   // what the body shows now, to redraw only on a change
};
