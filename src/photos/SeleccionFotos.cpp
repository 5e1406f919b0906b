#include "photos/SeleccionFotos.h"

#include "core/Formato.h"
#include "core/Preferencia.h"

#include <algorithm>
#include <cmath>

namespace {

QString cifra(qint64 n)
{
    return QString::number(n);
}

} // namespace

SeleccionFotos::SeleccionFotos(QObject *padre)
    : QObject(padre), preferenciaLado(new Preferencia(QStringLiteral("ladoMiniatura"), kLadoPorDefecto, this))
{
    // A new side length is announced by this relay, so ponerLado sends nothing itself.
    connect(preferenciaLado, &Preferencia::cambiado, this, &SeleccionFotos::cambiado);
}

SeleccionFotos::~SeleccionFotos() = default;

double SeleccionFotos::lado() const
{
    bool ok = false;
    const double v = preferenciaLado->valor().toDouble(&ok);
    // The stored value may be no number, or a NaN, which the clamp would let through because no
    // comparison with it is true. Both give the default.
    if (!ok || !std::isfinite(v))
        return kLadoPorDefecto;
    return std::clamp(v, kLadoMinimo, kLadoMaximo);
}

const QList<QPair<QString, QString>> &SeleccionFotos::filtros()
{
    static const QList<QPair<QString, QString>> lista{
        {QStringLiteral("todo"), QStringLiteral("Todo")},
        {QStringLiteral("fotos"), QStringLiteral("Fotos")},
        {QStringLiteral("videos"), QStringLiteral("Vídeos")},
        {QStringLiteral("vivas"), QStringLiteral("Fotos en vivo")},
        {QStringLiteral("retocadas"), QStringLiteral("Retocadas")},
        {QStringLiteral("copiadas"), QStringLiteral("Ya copiadas")},
        {QStringLiteral("sincopiar"), QStringLiteral("Sin copiar")},
        {QStringLiteral("papelera"), QStringLiteral("En la papelera")},
    };
    return lista;
}

const QList<QPair<QString, QString>> &SeleccionFotos::ordenes()
{
    // "nombre" has no branch of its own in recalcular: it is the order used for any key other than
    // "peso" and "tipo".
    static const QList<QPair<QString, QString>> lista{
        {QStringLiteral("nombre"), QStringLiteral("Por nombre")},
        {QStringLiteral("peso"), QStringLiteral("Por tamaño")},
        {QStringLiteral("tipo"), QStringLiteral("Por tipo")},
    };
    return lista;
}

void SeleccionFotos::ponerElementos(QList<ElementoGaleria> elementos)
{
    todos = std::move(elementos);
    // The parallel lists and the index are emptied and refilled together, as a position has to
    // mean the same item in all of them.
    claves.clear();
    tipos.clear();
    medidas.clear();
    posicion.clear();
    cuentas = {};
    claves.reserve(todos.size());
    tipos.reserve(todos.size());
    medidas.reserve(todos.size());
    posicion.reserve(todos.size());
    for (qsizetype k = 0; k < todos.size(); ++k) {
        const ElementoGaleria &e = todos.at(k);
        // Worked out once for each item here, since a sort compares the same keys many times.
        claves.append(ElementoGaleria::canonica(e.id));
        // The five descriptions are written in canonical form.
        tipos.append(e.descripcion());
        medidas.append({e.bytes(), e.copiado()});
        posicion.insert(e.id, k);
        // An item in the bin counts there and nowhere else, so a live photo in the bin adds one to
        // `papelera` and nothing to `vivas`.
        if (e.enPapelera()) {
            ++cuentas.papelera;
            continue;
        }
        if (e.esVideo())
            ++cuentas.videos;
        else
            ++cuentas.fotos;
        // Counted on top of the photo or video above, not in place of it: `vivas` is a share of
        // those counts and must not be added to them.
        if (e.esVivo())
            ++cuentas.vivas;
    }
    // Marks survive a new list, but their sizes and copied state may have changed, so the totals
    // start afresh. This needs `medidas` and `posicion` already filled.
    recontarMarcas();
    recalcular();
    Q_EMIT cambiado();
}

void SeleccionFotos::ponerCargando(bool cargando)
{
    if (campos.cargando == cargando)
        return;
    campos.cargando = cargando;
    Q_EMIT cambiado();
}

void SeleccionFotos::ponerFiltro(const QString &filtro)
{
    if (campos.filtro == filtro)
        return;
    campos.filtro = filtro;
    recalcular();
    Q_EMIT cambiado();
}

void SeleccionFotos::ponerOrden(const QString &orden)
{
    if (campos.orden == orden)
        return;
    campos.orden = orden;
    recalcular();
    Q_EMIT cambiado();
}

void SeleccionFotos::ponerBusqueda(const QString &busqueda)
{
    if (campos.busqueda == busqueda)
        return;
    campos.busqueda = busqueda;
    recalcular();
    Q_EMIT cambiado();
}

void SeleccionFotos::ponerLado(double lado)
{
    // Ignored rather than stored. The clamp below does not spare lado its own, since a stored
    // value need not have come through here.
    if (!std::isfinite(lado))
        return;
    preferenciaLado->ponerValor(std::clamp(lado, kLadoMinimo, kLadoMaximo));
}

void SeleccionFotos::contarMarca(const QString &id, int signo)
{
    const auto k = posicion.constFind(id);
    // A mark whose id is not in the roll has no size to count and leaves the totals alone.
    if (k == posicion.cend())
        return;
    const Medida &m = medidas.at(*k);
    // `signo` is +1 or -1. Marking an uncopied item of 300 bytes adds 300 and 1, and unmarking it
    // takes off the same, because `medidas` changes only in ponerElementos, which counts again.
    totalMarcado.peso += signo * m.bytes;
    if (!m.copiado)
        totalMarcado.sinCopiar += signo;
}

void SeleccionFotos::recontarMarcas()
{
    totalMarcado = {};
    for (const QString &id : std::as_const(marcas))
        contarMarca(id, +1);
}

void SeleccionFotos::alternar(const QString &id)
{
    // remove tells whether the id was marked, so one call both decides the direction and does half
    // of the work.
    if (marcas.remove(id)) {
        contarMarca(id, -1);
    } else {
        marcas.insert(id);
        contarMarca(id, +1);
    }
    Q_EMIT marcasCambiadas();
    Q_EMIT cambiado();
}

void SeleccionFotos::marcarTodas()
{
    // Adds the items in view to the marks already there: with the "videos" filter on, a photo
    // marked earlier stays marked.
    for (qsizetype k : std::as_const(aLaVista)) {
        const QString &id = todos.at(k).id;
        // Counting an item already marked would put its size into the totals twice.
        if (marcas.contains(id))
            continue;
        marcas.insert(id);
        contarMarca(id, +1);
    }
    Q_EMIT marcasCambiadas();
    Q_EMIT cambiado();
}

void SeleccionFotos::ninguna()
{
    // Clears the marks of hidden items too, not just of those in view.
    marcas.clear();
    totalMarcado = {};
    Q_EMIT marcasCambiadas();
    Q_EMIT cambiado();
}

bool SeleccionFotos::pasaFiltro(const ElementoGaleria &e, const QString &filtro)
{
    // Has to come before the next test, which turns away whatever is in the bin and would leave
    // this filter empty.
    if (filtro == QLatin1String("papelera"))
        return e.enPapelera();
    if (e.enPapelera())
        return false;
    if (filtro == QLatin1String("fotos"))
        return !e.esVideo();
    if (filtro == QLatin1String("videos"))
        return e.esVideo();
    if (filtro == QLatin1String("vivas"))
        return e.esVivo();
    if (filtro == QLatin1String("retocadas"))
        return e.retocada();
    if (filtro == QLatin1String("copiadas"))
        return e.copiado();
    if (filtro == QLatin1String("sincopiar"))
        return !e.copiado();
    return true;
}

void SeleccionFotos::recalcular()
{
    aLaVista.clear();
    for (qsizetype k = 0; k < todos.size(); ++k) {
        const ElementoGaleria &e = todos.at(k);
        if (!pasaFiltro(e, campos.filtro))
            continue;
        // Looks only at the main file's name, so the names of an item's other files do not match.
        if (!campos.busqueda.isEmpty() && !e.principal.nombre.contains(campos.busqueda, Qt::CaseInsensitive))
            continue;
        aLaVista.append(k);
    }
    // Every order is stable over `elementos`, which come by id.
    if (campos.orden == QLatin1String("peso")) {
        // Largest first. Sizes 5, 9 and 5 at positions 0, 1 and 2 give the order 1, 0, 2: the two
        // equal ones keep their places.
        std::stable_sort(aLaVista.begin(), aLaVista.end(),
                         [this](qsizetype a, qsizetype b) { return todos.at(a).bytes() > todos.at(b).bytes(); });
    } else if (campos.orden == QLatin1String("tipo")) {
        std::stable_sort(aLaVista.begin(), aLaVista.end(), [this](qsizetype a, qsizetype b) {
            return ElementoGaleria::compararPuntos(tipos.at(a), tipos.at(b)) < 0;
        });
    } else {
        std::stable_sort(aLaVista.begin(), aLaVista.end(), [this](qsizetype a, qsizetype b) {
            return ElementoGaleria::compararPuntos(claves.at(a), claves.at(b)) < 0;
        });
    }
    // Sent even when the same items remain in view, since their order or contents may have
    // changed.
    Q_EMIT visiblesCambiados();
}

QStringList SeleccionFotos::rutasMarcadas() const
{
    QStringList rutas;
    // Goes over all items, not just those in view, so marked items that the filter hides are
    // included.
    for (const ElementoGaleria &e : todos) {
        if (marcas.contains(e.id))
            rutas += e.rutas();
    }
    return rutas;
}

QStringList SeleccionFotos::rutasParaCopiar() const
{
    QStringList rutas;
    for (const ElementoGaleria &e : todos) {
        if (!marcas.contains(e.id))
            continue;
        // Decided file by file: an item with one unsafe name still gives its other files.
        for (const FotoDelCarrete &f : e.ficheros) {
            if (f.nombreSeguro())
                rutas.append(f.ruta);
        }
    }
    return rutas;
}

QString SeleccionFotos::resumen(bool preparando, qint64 preparadas, qint64 porPreparar) const
{
    if (campos.cargando)
        return QStringLiteral("Leyendo el carrete…");
    // These names bind by position, so they must follow the order in which the fields of `cuentas`
    // are declared.
    const auto &[fotos, videos, vivas, papelera] = cuentas;
    QString t = Formato::concuerda(fotos, QStringLiteral("%n foto"), QStringLiteral("%n fotos"));
    if (videos != 0)
        t += QStringLiteral(", ") + Formato::concuerda(videos, QStringLiteral("%n vídeo"), QStringLiteral("%n vídeos"));
    if (vivas != 0)
        t += QStringLiteral(" (") + cifra(vivas) + QStringLiteral(" en vivo)");
    if (papelera != 0)
        t += QStringLiteral(" · ") + cifra(papelera) + QStringLiteral(" en la papelera");
    // Three photos, one video, one of them live, two in the bin and four in view read "3 fotos, 1
    // vídeo (1 en vivo) · 2 en la papelera · 4 a la vista".
    t += QStringLiteral(" · ") + cifra(aLaVista.size()) + QStringLiteral(" a la vista");
    if (preparando)
        t += QStringLiteral(" · preparando miniaturas (") + cifra(preparadas) + QLatin1Char('/') + cifra(porPreparar)
             + QLatin1Char(')');
    return t;
}

QString SeleccionFotos::textoPie() const
{
    if (marcas.isEmpty())
        return QStringLiteral("No has marcado nada");
    return Formato::cuenta(marcas.size(), QStringLiteral("marcada"), QStringLiteral("marcadas")) + QStringLiteral(" · ")
           + Formato::tamano(pesoMarcado());
}

QString SeleccionFotos::textoSinCopiar() const
{
    const qint64 n = sinCopiarMarcados();
    if (n <= 0)
        return {};
    // With a single mark "de ellas" would make no sense, so this case comes before the counted
    // wording.
    if (marcas.size() == 1)
        return QStringLiteral("No está copiada en el ordenador");
    return Formato::concuerda(n, QStringLiteral("%n de ellas no está copiada en el ordenador"),
                              QStringLiteral("%n de ellas no están copiadas en el ordenador"));
}

QString SeleccionFotos::mensajeBorrar() const
{
    // Gives items and files apart, because one marked item can be several files and all of its
    // paths are counted.
    QString t = (marcas.size() == 1 ? QStringLiteral("Se borra ") : QStringLiteral("Se borran "))
                + Formato::cuenta(marcas.size(), QStringLiteral("foto"), QStringLiteral("fotos")) + QStringLiteral(" (")
                + Formato::cuenta(rutasMarcadas().size(), QStringLiteral("archivo"), QStringLiteral("archivos"))
                + QStringLiteral(", ") + Formato::tamano(pesoMarcado()) + QStringLiteral(").\n\n");
    const qint64 sinCopiar = sinCopiarMarcados();
    // The wording turns on two questions, whether anything marked is uncopied and whether there is
    // just one mark. Three marks with two uncopied take the second branch, with the plural text;
    // one copied mark takes the third.
    if (sinCopiar > 0 && marcas.size() == 1)
        t += QStringLiteral("⚠️ NO está copiada en el ordenador: se pierde.\n\n");
    else if (sinCopiar > 0)
        t += QStringLiteral("⚠️ ")
             + Formato::concuerda(
                 sinCopiar, QStringLiteral("%n de ellas NO está copiada en el ordenador: esa se pierde.\n\n"),
                 QStringLiteral("%n de ellas NO están copiadas en el ordenador: esas se pierden.\n\n"));
    else if (marcas.size() == 1)
        t += QStringLiteral("Ya está copiada en el ordenador.\n\n");
    else
        t += QStringLiteral("Todas están ya copiadas en el ordenador.\n\n");
    // Added in every case, as the restart is needed whether or not the photos were copied.
    t += QStringLiteral("Para que desaparezcan de la pantalla del iPhone se tira también la lista de la app Fotos, así que "
                        "tendrás que REINICIAR el iPhone. Las que no borres vuelven a aparecer solas.");
    return t;
}

QString SeleccionFotos::motivoBorrar() const
{
    // Counts marked items, not files, and so agrees with the first figure of mensajeBorrar.
    return Formato::concuerda(marcas.size(), QStringLiteral("borrar %n foto de tu iPhone"),
                              QStringLiteral("borrar %n fotos de tu iPhone"));
}
