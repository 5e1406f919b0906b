#pragma once

#include "core/PlanLiberar.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class Cerradura;
class Modelo;
class PresentadorHojas;

// The dialog that asks before deleting from the iPhone what is already on this
// computer, and what its "Borrar del iPhone" sets going. It hangs on the model's
// flag, so the pages that offer freeing space each attach one, with their own
// wording, and whichever is on screen shows it.
class ConfirmarLiberar : public QObject
{
    Q_OBJECT
public:
    using Avisar = std::function<void(const QString &)>;
    using Mensaje = std::function<QString(const PlanLiberar &)>;

    // Attaches the dialog to the page's presenter; the page calls its
    // `repasar` after every change of the model.
    ConfirmarLiberar(Modelo &m, Cerradura &cerradura, Avisar avisar, Mensaje mensaje, PresentadorHojas &presentador,
                     QObject *padre);

    // "Borrar del iPhone": with an iPhone selected, asks for the owner and,
    // once they answer yes, deletes what the plan holds on the plan's own
    // iPhone and folder. Returns at once.
    void borrar();

    static QString titulo() { return QStringLiteral("¿Borrar del iPhone lo que ya está en el ordenador?"); }
    // The question names the iPhone the plan was made for.
    static QString titulo(const QString &nombre)
    {
        return nombre.isEmpty() ? titulo()
                                : QStringLiteral("¿Borrar del iPhone «") + nombre + QStringLiteral("» lo que ya está en el ordenador?");
    }
    static QString textoBorrar() { return QStringLiteral("Borrar del iPhone"); }
    static QString textoNoTocar() { return QStringLiteral("No tocar nada"); }
    static QString motivo() { return QStringLiteral("borrar del iPhone las fotos ya copiadas"); }

private:
    QCoro::Task<> borrarSiConfirma(QString udid, QString nombre);
    // True, with the reason said, when the plan is not the selected iPhone's.
    bool avisarSiOtro(const QString &udid, const QString &nombre);

    Modelo &m;
    Cerradura &cerradura;
    Avisar avisar;
};
