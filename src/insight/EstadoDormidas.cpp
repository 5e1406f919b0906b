/*
 * Keeps the state of a list of apps from one iPhone and uninstalls the marked ones. The list
 * itself stays as it was given; the search, the marks and the removed ids change around it, and
 * the counts, weights and sentences are derived from both when asked. desinstalar checks the
 * iPhone, copies the marked apps and starts a coroutine that asks for confirmation, removes them
 * one by one and reports back here after each step.
 */
#include "insight/EstadoDormidas.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "ui/Cerradura.h"

#include <QPointer>

#include <algorithm>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

namespace {

QString cifra(qint64 n)
{
    return QString::number(n);
}

QString cuentaApps(qint64 n)
{
    return Formato::cuenta(n, QStringLiteral("app"), QStringLiteral("apps"));
}

// Everything is taken by value because the coroutine outlives the call that starts it. The state,
// the model or the lock may be destroyed while it waits, so each QPointer is tested again before
// use. The udid is the list's own, so a change of selection cannot send the run to another iPhone.
QCoro::Task<> quitarUnaTrasOtra(QPointer<EstadoDormidas> estado, QPointer<Modelo> modelo, QPointer<Cerradura> cerradura,
                               QString udid, QList<AppDormida> elegidas)
{
    const bool confirmado
        = co_await Cerradura::confirmar(QStringLiteral("desinstalar ") + cuentaApps(elegidas.size()) + QStringLiteral(" de tu iPhone"));
    // The busy flag was raised before asking; left up after a refusal, it would make desinstalar
    // ignore every later request.
    if (!confirmado) {
        if (estado)
            estado->ponerEnCurso(false);
        co_return;
    }
    if (cerradura)
        cerradura->marcarUso();

    int desinstaladas = 0;
    QStringList fallidas;
    bool otroIPhone = false;
    for (qsizetype i = 0; i < elegidas.size(); ++i) {
        const AppDormida &app = elegidas.at(i);
        // With the model gone nothing more can be removed, so the remaining apps are named as
        // failed in the summary.
        if (!modelo) {
            fallidas << app.nombre;
            continue;
        }
        // The index starts at 0 and the progress at 1: the first of three apps shows as 1 of 3.
        if (estado)
            estado->ponerProgreso(std::pair(int(i) + 1, int(elegidas.size())));
        // Refused by the model, without touching anything, when the
        // selection moved to another iPhone meanwhile: the rest would be
        // refused too, so the run stops there and says why.
        const std::optional<QString> fallo = co_await modelo->desinstalarApp(udid, app.id);
        // Tested before the general failure so that the refused app is not listed as one that
        // failed; it keeps its mark, like those after it.
        if (fallo && *fallo == Modelo::kOtroIPhone) {
            otroIPhone = true;
            break;
        }
        if (fallo) {
            fallidas << app.nombre;
            continue;
        }
        // Each success leaves the list at once, while failed apps stay marked for another try.
        ++desinstaladas;
        if (estado)
            estado->quitada(app.id);
    }
    if (estado) {
        estado->ponerProgreso(std::nullopt);
        estado->ponerEnCurso(false);
        estado->ponerMensaje(otroIPhone ? EstadoDormidas::resumenOtroIPhone(desinstaladas, fallidas)
                                        : EstadoDormidas::resumen(desinstaladas, fallidas));
    }
    // Done even when the state has gone or the run stopped halfway, but not after a refused
    // confirmation, where nothing was removed.
    if (modelo)
        modelo->ponerApps({});
}

} // namespace

// The number of apps without a usage record comes from the caller and is not counted here;
// cuantasSinDato only subtracts from it.
EstadoDormidas::EstadoDormidas(QList<AppDormida> apps, bool conTamanos, int sinDato, QString udid, QObject *padre)
    : QObject(padre), lista(std::move(apps)), medidas(conTamanos), sinRegistro(sinDato), deIPhone(std::move(udid))
{
}

void EstadoDormidas::ponerBusqueda(const QString &v)
{
    cambiar(c.busqueda, v);
}

void EstadoDormidas::ponerSoloDormidas(bool v)
{
    cambiar(c.soloDormidas, v);
}

void EstadoDormidas::ponerMensaje(std::optional<QString> v)
{
    cambiar(c.mensaje, std::move(v));
}

void EstadoDormidas::ponerEnCurso(bool v)
{
    cambiar(c.enCurso, v);
}

void EstadoDormidas::ponerProgreso(std::optional<std::pair<int, int>> nDeTotal)
{
    cambiar(c.progreso, nDeTotal);
}

QString EstadoDormidas::textoProgreso() const
{
    if (!c.progreso)
        return {};
    return QStringLiteral("Desinstalando ") + cifra(c.progreso->first) + QStringLiteral(" de ")
           + cifra(c.progreso->second) + QStringLiteral("…");
}

void EstadoDormidas::marcar(const QString &id, bool marcada)
{
    QSet<QString> nuevas = c.marcadas;
    if (marcada)
        nuevas.insert(id);
    else
        nuevas.remove(id);
    cambiar(c.marcadas, std::move(nuevas));
}

// Adds the apps now on show to the marks already there, so marks hidden by a search or filter
// survive.
void EstadoDormidas::marcarTodas()
{
    QSet<QString> nuevas = c.marcadas;
    for (const AppDormida &a : visibles())
        nuevas.insert(a.id);
    cambiar(c.marcadas, std::move(nuevas));
}

// Clears hidden marks too, unlike marcarTodas, which looks only at what is visible.
void EstadoDormidas::ninguna()
{
    cambiar(c.marcadas, QSet<QString>());
}

// Both sets change before the signal, so a listener never finds the app gone but still marked. The
// app stays in the list, which is why the counts leave out removed ids.
void EstadoDormidas::quitada(const QString &id)
{
    c.quitadas.insert(id);
    c.marcadas.remove(id);
    Q_EMIT cambiado();
}

QList<AppDormida> EstadoDormidas::visibles() const
{
    QList<AppDormida> r;
    for (const AppDormida &a : lista) {
        if (c.quitadas.contains(a.id))
            continue;
        if (c.soloDormidas && !a.dormida())
            continue;
        if (!c.busqueda.isEmpty() && !a.nombre.contains(c.busqueda, Qt::CaseInsensitive))
            continue;
        r.append(a);
    }
    return r;
}

// Marks hidden by the search or filter count as well, because desinstalar would remove those apps
// too.
qint64 EstadoDormidas::pesoMarcado() const
{
    qint64 suma = 0;
    for (const AppDormida &a : lista) {
        if (c.marcadas.contains(a.id))
            suma += a.bytes;
    }
    return suma;
}

int EstadoDormidas::cuantasApps() const
{
    return int(std::count_if(lista.cbegin(), lista.cend(), [this](const AppDormida &a) { return !c.quitadas.contains(a.id); }));
}

int EstadoDormidas::cuantasDormidas() const
{
    return int(std::count_if(lista.cbegin(), lista.cend(),
                             [this](const AppDormida &a) { return a.dormida() && !c.quitadas.contains(a.id); }));
}

qint64 EstadoDormidas::pesoDormidas() const
{
    qint64 suma = 0;
    for (const AppDormida &a : lista) {
        if (a.dormida() && !c.quitadas.contains(a.id))
            suma += a.bytes;
    }
    return suma;
}

int EstadoDormidas::cuantasSinDato() const
{
    // An app without a usage record that has gone is no longer one of them.
    const auto idas = std::count_if(lista.cbegin(), lista.cend(),
                                    [this](const AppDormida &a) { return !a.dias && c.quitadas.contains(a.id); });
    // With 5 apps without a record and 2 of them uninstalled, 3 remain; the floor keeps a smaller
    // given count from going negative.
    return std::max(0, sinRegistro - int(idas));
}

QString EstadoDormidas::textoMarcadas() const
{
    if (c.marcadas.isEmpty())
        return QStringLiteral("No has marcado ninguna");
    QString t = Formato::cuenta(c.marcadas.size(), QStringLiteral("marcada"), QStringLiteral("marcadas"));
    const qint64 peso = pesoMarcado();
    // A total of 0 bytes is left out, so the text then gives the count alone.
    if (peso > 0)
        t += QStringLiteral(" · ") + Formato::tamano(peso);
    return t;
}

QString EstadoDormidas::textoSinDato() const
{
    const int n = cuantasSinDato();
    if (n <= 0)
        return {};
    if (n == 1)
        return QStringLiteral("De 1 app no hay registro: puede que la uses a diario");
    return QStringLiteral("De ") + cuentaApps(n) + QStringLiteral(" no hay registro: puede que las uses a diario");
}

QString EstadoDormidas::textoVacio() const
{
    return c.soloDormidas ? QStringLiteral("Ninguna app lleva meses sin abrirse") : QStringLiteral("Nada que mostrar");
}

QString EstadoDormidas::tituloConfirmacion() const
{
    return QStringLiteral("¿Desinstalar ") + cuentaApps(c.marcadas.size()) + QStringLiteral(" del iPhone?");
}

QString EstadoDormidas::botonDesinstalar() const
{
    return Formato::concuerda(c.marcadas.size(), "Desinstalarla", "Desinstalarlas");
}

QString EstadoDormidas::botonDejar() const
{
    return Formato::concuerda(c.marcadas.size(), "Dejarla", "Dejarlas");
}

QString EstadoDormidas::mensajeConfirmacion() const
{
    QString t = c.marcadas.size() == 1
                    ? QStringLiteral("Se borra del iPhone esa app y TODO lo que tenga dentro.")
                    : QStringLiteral("Se borran del iPhone esas ") + cuentaApps(c.marcadas.size())
                          + QStringLiteral(" y TODO lo que tengan dentro.");
    const qint64 peso = pesoMarcado();
    if (peso > 0)
        t += QStringLiteral(" Recuperarás ") + Formato::tamano(peso) + QStringLiteral(".");
    t += QStringLiteral("\n\nSe pueden volver a instalar desde la App Store, pero sus datos no vuelven.");
    return t;
}

// With failures the noun is dropped: 2 removed and "Mapas" failed reads "Desinstaladas 2. No pude
// con: Mapas." Zero takes the plural.
QString EstadoDormidas::resumen(int desinstaladas, const QStringList &fallidas)
{
    QString t = (desinstaladas == 1 ? QStringLiteral("Desinstalada ") : QStringLiteral("Desinstaladas "));
    if (fallidas.isEmpty())
        return t + cuentaApps(desinstaladas) + QStringLiteral(" del iPhone.");
    t += cifra(desinstaladas);
    return t + QStringLiteral(". No pude con: ") + fallidas.join(QStringLiteral(", ")) + QStringLiteral(".");
}

QString EstadoDormidas::resumenOtroIPhone(int desinstaladas, const QStringList &fallidas)
{
    // Nothing was tried before the refusal, so the plain sentence is enough; otherwise the usual
    // summary comes first and the reason for stopping follows.
    if (desinstaladas == 0 && fallidas.isEmpty())
        return Modelo::kOtroIPhone;
    return resumen(desinstaladas, fallidas)
           + QStringLiteral(" Paré ahí: esta lista es de otro iPhone, no del que está conectado ahora. Las demás siguen "
                            "marcadas.");
}

void EstadoDormidas::desinstalar(Modelo &m, Cerradura &cerradura)
{
    if (!m.seleccionado() || c.enCurso)
        return;
    // The marks belong to the iPhone the list was read from; the same app ids could exist on the
    // one selected now.
    if (m.seleccionado()->id != deIPhone) {
        ponerMensaje(Modelo::kOtroIPhone);
        return;
    }
    // A copy in list order: marks changed during the run neither add to it nor take from it.
    QList<AppDormida> elegidas;
    for (const AppDormida &a : std::as_const(lista)) {
        if (c.marcadas.contains(a.id))
            elegidas.append(a);
    }
    // Raised before the coroutine starts, so a second request is ignored while the confirmation is
    // still open. The returned task is not kept: a QCoro task starts at once and runs on without
    // its handle.
    ponerEnCurso(true);
    quitarUnaTrasOtra(QPointer<EstadoDormidas>(this), QPointer<Modelo>(&m), QPointer<Cerradura>(&cerradura), deIPhone,
                      std::move(elegidas));
}
