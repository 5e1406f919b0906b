#include "core/PrimerMarco.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace {

struct Encargo
{
    QPointer<QObject> contexto;
    std::function<void()> trabajo;
};

std::vector<Encargo> encargos;

// Watches for the first frame of any window, or for the second that stands
// for it; gone with the wait.
class Espera : public QObject
{
public:
    explicit Espera(int plazoMs)
    {
        reloj.setSingleShot(true);
        reloj.callOnTimeout(this, &Espera::soltar);
        reloj.start(plazoMs);
        qApp->installEventFilter(this);
    }

    static QPointer<Espera> &actual()
    {
        static QPointer<Espera> e;
        return e;
    }

    void soltar()
    {
        reloj.stop();
        qApp->removeEventFilter(this);
        deleteLater();
        actual() = nullptr;
        for (Encargo &e : std::exchange(encargos, {}))
            if (e.contexto)
                e.trabajo();
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        // A window is drawn while its first exposure is handled: what is
        // queued then runs once it is on screen.
        if (evento->type() == QEvent::Expose && objeto->isWindowType()
            && static_cast<QWindow *>(objeto)->isExposed())
            reloj.start(0);
        return false;
    }

private:
    QTimer reloj;
};

} // namespace

void PrimerMarco::esperar(int plazoMs)
{
    if (Espera::actual() || !qApp)
        return;
    Espera::actual() = new Espera(plazoMs);
}

void PrimerMarco::luego(QObject *contexto, std::function<void()> trabajo)
{
    if (!Espera::actual()) {
        trabajo();
        return;
    }
    encargos.push_back({contexto, std::move(trabajo)});
}

bool PrimerMarco::pendiente()
{
    return !Espera::actual().isNull();
}
