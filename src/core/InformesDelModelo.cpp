/*
 * Turns values already read (an engine notice, a device record, the check-up data, a list of apps)
 * into finished reports or plain text. The public functions choose the wording, the palette
 * positions and what stands in for a missing value. The helpers before them draw the blocks of
 * bars and give none when there is nothing to scale against, so that the caller leaves the block
 * out. JSON numbers go through LecturaJson, where a value of another type counts as missing. No
 * state is kept between calls, so the order of calls is free.
 */
#include "core/InformesDelModelo.h"

#include "core/Formato.h"
#include "core/LecturaJson.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

QString cifra(qint64 n) { return QString::number(n); }

// A subtraction that stops at the ends of the 64-bit range instead of wrapping. It can only
// overflow when the signs differ, so the sign of b tells which end was passed: 0 minus the lowest
// qint64 gives the highest.
qint64 resta(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (qSubOverflow(a, b, &r))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

// Position 0 is January: mesBonito checks that the month is 1 to 12 before it subtracts one to
// index either table.
const char *const kMesesCortos[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"};
const char *const kMesesLargos[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                    "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

std::optional<Informe::BloqueBarras> bloqueDeMeses(const QJsonObject &porMes)
{
    QList<std::pair<QString, qint64>> meses;
    for (auto it = porMes.constBegin(); it != porMes.constEnd(); ++it) {
        if (const auto n = LecturaJson::entero(it.value()))
            meses.append({it.key(), *n});
    }
    // Keys are compared as text, which is also date order as long as months have two digits:
    // "2024-10" sorts above "2024-09". Newest come first, so that the cut below drops the oldest.
    std::stable_sort(meses.begin(), meses.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const qsizetype k = std::min<qsizetype>(meses.size(), 14);
    if (k == 0)
        return std::nullopt;
    meses.resize(k);
    // The scale is the largest of the months kept, not of the whole history. With counts of 30 and
    // 60 the bars fill 0.5 and 1.0.
    qint64 mayor = meses.first().second;
    for (const auto &m : meses)
        mayor = std::max(mayor, m.second);
    // Without a positive count there is nothing to divide by, and the block is left out.
    if (mayor <= 0)
        return std::nullopt;

    QList<Informe::Barra> barras;
    // The newest were taken; they are shown oldest first.
    for (auto it = meses.crbegin(); it != meses.crend(); ++it) {
        const qint64 n = it->second;
        barras.append(Informe::Barra(InformesDelModelo::mesBonito(it->first, true), double(n) / double(mayor),
                                     Formato::concuerda(n, "%n foto", "%n fotos")));
    }
    return Informe::BloqueBarras(Formato::concuerda(k, "El último mes con fotos", "Los últimos %n meses con fotos"),
                                 QStringLiteral("Cuántas hiciste cada mes"), barras, false);
}

std::optional<Informe::BloqueBarras> bloqueDePesadas(const QList<QJsonObject> &pesadas)
{
    // The largest size is sought in the whole list, before the cut to ten, so no bar can pass 1
    // wherever the largest one lies. The list is not sorted here: bars keep the order it came in.
    std::optional<qint64> mayor;
    for (const QJsonObject &o : pesadas) {
        if (const auto b = LecturaJson::entero(o.value(QStringLiteral("bytes"))))
            mayor = std::max(mayor.value_or(*b), *b);
    }
    // Covers both a list without a readable size and one whose sizes are all zero or less; past
    // this point the division is sound.
    if (!mayor || *mayor < 1)
        return std::nullopt;

    QList<Informe::Barra> barras;
    for (const QJsonObject &o : pesadas.mid(0, 10)) {
        const QJsonValue nombre = o.value(QStringLiteral("nombre"));
        const auto bytes = LecturaJson::entero(o.value(QStringLiteral("bytes")));
        // An entry without a text name or a numeric size is dropped and not replaced by the
        // eleventh, so fewer than ten bars may come out.
        if (!nombre.isString() || !bytes)
            continue;
        // Position 1 marks what is over half of the largest. The half is an integer division: with
        // a largest of 100, 51 is marked and 50 is not; with 9, the mark starts at 5.
        barras.append(Informe::Barra(nombre.toString(), double(*bytes) / double(*mayor), Formato::tamanoDeAlgo(*bytes),
                                     *bytes > *mayor / 2 ? std::optional<int>(1) : std::nullopt));
    }
    return Informe::BloqueBarras(QStringLiteral("Las que más ocupan"),
                                 QStringLiteral("Borrando estas es como más espacio se gana"), barras, false);
}

// The bar shows a state and not a measure: full in position 2 when things are well, a quarter full
// in position 1 when they are not. The real figure travels in the text.
Informe::Barra barraDeVigilancia(const QString &nombre, bool bien, const QString &texto)
{
    return Informe::Barra(nombre, bien ? 1.0 : 0.25, texto, bien ? 2 : 1);
}

} // namespace

QString InformesDelModelo::mesBonito(const QString &clave, bool corto)
{
    // Exactly two parts are wanted, so "2024-03-01" or "2024" comes back as it was. The first part
    // is not checked and is copied as it stands.
    const QStringList trozos = clave.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (trozos.size() != 2)
        return clave;
    const QString &mes = trozos[1];
    // Only ASCII digits pass, since toInt alone would also take a sign, as in "+3". Nine digits at
    // most always fit in an int, so the conversion below cannot fail.
    if (mes.isEmpty() || mes.size() > 9 || !std::all_of(mes.cbegin(), mes.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return clave;
    const int n = mes.toInt();
    if (n < 1 || n > 12)
        return clave;
    if (corto)
        return QString::fromLatin1(kMesesCortos[n - 1]) + QLatin1Char(' ') + trozos[0];
    return QString::fromLatin1(kMesesLargos[n - 1]) + QStringLiteral(" de ") + trozos[0];
}

Informe InformesDelModelo::estadisticas(const std::optional<Motor::Aviso> &aviso, const QString &carpetaBase)
{
    if (!aviso)
        return Informe(QStringLiteral("Mis fotos"), QStringLiteral("No he podido calcularlo."));

    // A missing total or size counts as zero, so the report still comes out, with zeros in its
    // cards.
    const qint64 total = aviso->entero(QStringLiteral("total")).value_or(0);
    const qint64 bytes = aviso->entero(QStringLiteral("bytes")).value_or(0);
    const QJsonValue porMesValor = aviso->datos.value(QStringLiteral("por_mes"));
    const QJsonObject porMes = porMesValor.isObject() ? porMesValor.toObject() : QJsonObject();
    const QList<QJsonObject> pesadas =
        LecturaJson::objetos(aviso->datos.value(QStringLiteral("pesadas"))).value_or(QList<QJsonObject>());
    // Guards against dividing by zero when there are no photos. The average drops its fraction: 10
    // bytes in 3 files give 3.
    const qint64 cadaUna = total >= 1 ? bytes / total : 0;

    Informe informe(QStringLiteral("Mis fotos"), QStringLiteral("De lo que ya está copiado en el ordenador"));
    informe.carpeta = carpetaBase + QStringLiteral("/Informes");
    informe.tarjetas = {
        Informe::Tarjeta(cifra(total), QStringLiteral("Fotos y vídeos"), QStringLiteral("photo.stack"), 0),
        Informe::Tarjeta(Formato::tamano(bytes), QStringLiteral("Ocupan"), QStringLiteral("internaldrive"), 1),
        Informe::Tarjeta(Formato::tamano(cadaUna), QStringLiteral("Cada una"), QStringLiteral("scalemass"), 2),
        Informe::Tarjeta(cifra(porMes.size()), QStringLiteral("Meses"), QStringLiteral("calendar")),
    };
    if (auto meses = bloqueDeMeses(porMes))
        informe.bloques.append(std::move(*meses));
    if (auto grandes = bloqueDePesadas(pesadas))
        informe.bloques.append(std::move(*grandes));
    return informe;
}

// Used space is capacity less free space, and the rest is used space less the photos. With 128 GB
// in all, 28 free and 40 of photos, 100 are used and 60 are the rest, and the bars read 31%, 47%
// and 22%. Percentages are rounded one by one, so they need not add up to 100.
Informe InformesDelModelo::reparto(const Dispositivo &d, std::optional<qint64> medidas, qint64 ficherosFotos)
{
    const qint64 total = d.totalBytes.value_or(0);
    const qint64 libre = d.libresBytes.value_or(0);
    const qint64 usado = resta(total, libre);
    const qint64 bytesFotos = medidas.value_or(0);
    qint64 resto = resta(usado, bytesFotos);
    // Photos may measure more than the space counted as used; the rest then shows as zero, not as
    // a negative size.
    if (resto < 1)
        resto = 0;

    // With no capacity to divide by, the percentage is a dash, and the bar below stays empty for
    // the same reason.
    const auto pct = [total](qint64 parte) {
        if (total < 1)
            return QStringLiteral("—");
        return cifra(std::llround(double(parte) / double(total) * 100.0)) + QLatin1Char('%');
    };
    const auto barra = [&](const QString &nombre, qint64 parte, int color) {
        return Informe::Barra(nombre, total < 1 ? 0.0 : double(parte) / double(total),
                              Formato::tamano(parte) + QStringLiteral(" · ") + pct(parte), color);
    };

    Informe informe(QStringLiteral("Qué ocupa tu iPhone"), d.nombre);
    informe.tarjetas = {
        Informe::Tarjeta(Formato::tamano(libre), QStringLiteral("Libre"), QStringLiteral("checkmark.circle"),
                         libre >= kPocoEspacio ? std::optional<int>(2) : std::nullopt),
        Informe::Tarjeta(Formato::tamano(usado), QStringLiteral("Ocupado"), QStringLiteral("internaldrive")),
        Informe::Tarjeta(Formato::tamano(total), QStringLiteral("Capacidad"), QStringLiteral("iphone.gen3")),
    };
    if (!medidas) {
        // Unmeasured photos are no "0 MB" of photos beside all the rest.
        informe.bloques = {Informe::BloqueBarras(
            QStringLiteral("El reparto del disco"), QStringLiteral("Cada barra lleva su tamaño y su porcentaje del total"),
            {barra(QStringLiteral("Ocupado"), usado, 1), barra(QStringLiteral("Libre"), libre, 2)}, true)};
        informe.nota = kFotosSinMedir;
        return informe;
    }
    informe.bloques = {Informe::BloqueBarras(
        QStringLiteral("El reparto del disco"), QStringLiteral("Cada barra lleva su tamaño y su porcentaje del total"),
        {barra(QStringLiteral("Fotos y vídeos"), bytesFotos, 0), barra(QStringLiteral("Apps, mensajes y sistema"), resto, 1),
         barra(QStringLiteral("Libre"), libre, 2)},
        true)};
    informe.nota = Formato::concuerda(ficherosFotos, "Las fotos son %n archivo.", "Las fotos son %n archivos.")
                   + QStringLiteral(" Si las copias al ordenador y luego usas «Liberar espacio», recuperas esos ")
                   + Formato::tamano(bytesFotos) + QStringLiteral(" en el iPhone.");
    return informe;
}

Informe InformesDelModelo::delMes(const Chequeo &c)
{
    const Dispositivo &d = c.dispositivo;
    // Unknown values lean different ways: free space not known counts as 0 and so brings the
    // low-space warning, while battery health not known counts as 100 and brings none.
    const qint64 libre = d.libresBytes.value_or(0);
    const int bateria = c.salud.value_or(100);
    // Needs a known age: a backup whose days are not known does not count as up to date. 29 days
    // still do; 30 do not, and the warning further down starts there too.
    const bool copiaAlDia = c.hayCopia && c.dias && *c.dias < 30;

    const bool sinSaber = c.copiaSinSaber.has_value();
    QString textoCopia = QStringLiteral("Ninguna");
    // Asked before hayCopia, so that an unreadable status is not told as having no backup.
    if (sinSaber) {
        textoCopia = QStringLiteral("No lo sé");
    } else if (c.hayCopia) {
        if (!c.dias)
            textoCopia = QStringLiteral("Sí");
        else if (*c.dias == 0)
            textoCopia = QStringLiteral("Hoy");
        else
            textoCopia = cifra(*c.dias) + QStringLiteral(" d");
    }

    Informe informe(QStringLiteral("Cómo está todo"),
                    d.nombre + QStringLiteral(" · ") + d.modelo() + QStringLiteral(" · iOS ") + d.sistema);
    informe.tarjetas = {
        Informe::Tarjeta(Formato::tamano(d.libresBytes), QStringLiteral("Libre en el iPhone"), QStringLiteral("internaldrive"),
                         d.libresBytes && *d.libresBytes >= kPocoEspacio ? 2 : 1),
        Informe::Tarjeta(c.salud ? cifra(*c.salud) + QLatin1Char('%') : QStringLiteral("—"),
                         QStringLiteral("Salud de la batería"), QStringLiteral("heart.text.square"),
                         c.salud && *c.salud < 80 ? 1 : 2),
        Informe::Tarjeta(cifra(c.copiadas), QStringLiteral("Fotos a salvo en el ordenador"), QStringLiteral("photo.on.rectangle"), 0),
        Informe::Tarjeta(textoCopia, QStringLiteral("Última copia"), QStringLiteral("externaldrive.badge.timemachine"),
                         c.hayCopia && !sinSaber ? std::nullopt : std::optional<int>(1)),
    };

    QString textoBateria = QStringLiteral("sin medir");
    if (c.salud) {
        textoBateria = cifra(*c.salud) + QLatin1Char('%');
        // Cycles are added only to a known health; without it the text stays "sin medir" even if
        // the cycles are known.
        if (c.ciclos)
            textoBateria += QStringLiteral(" · ") + Formato::concuerda(*c.ciclos, "%n ciclo", "%n ciclos");
    }
    informe.bloques = {Informe::BloqueBarras(
        QStringLiteral("Lo que hay que vigilar"), QStringLiteral("Barra llena es que está bien"),
        {barraDeVigilancia(QStringLiteral("Copia de seguridad"), copiaAlDia,
                           copiaAlDia ? QStringLiteral("Al día")
                           : sinSaber ? QStringLiteral("Sin saber")
                           : c.hayCopia ? QStringLiteral("Vieja")
                                        : QStringLiteral("No tienes")),
         barraDeVigilancia(QStringLiteral("Fotos guardadas"), c.copiadas >= 1,
                           c.copiadas >= 1 ? cifra(c.copiadas) + QStringLiteral(" en el ordenador") : QStringLiteral("Ninguna copiada")),
         barraDeVigilancia(QStringLiteral("Espacio en el iPhone"), libre > kPocoEspacio, Formato::tamano(d.libresBytes)),
         barraDeVigilancia(QStringLiteral("Batería"), bateria >= 80, textoBateria)},
        true)};

    // At most one warning speaks of the backup, since its cases exclude one another; space,
    // battery and encryption are then judged each on its own.
    QStringList avisos;
    if (sinSaber)
        avisos << *c.copiaSinSaber;
    else if (!c.hayCopia)
        avisos << QStringLiteral("Haz una copia de seguridad: es lo único que te devuelve mensajes y WhatsApp si pierdes el iPhone.");
    else if (c.dias && *c.dias >= 30)
        avisos << QStringLiteral("Tu copia tiene ") + cifra(*c.dias) + QStringLiteral(" días. Conviene repetirla.");
    // The exact opposite of the test for the space bar above, so the warning appears just when
    // that bar is a quarter full.
    if (libre <= kPocoEspacio)
        avisos << QStringLiteral("Te queda poco espacio en el iPhone. Copia las fotos al ordenador y usa «Liberar espacio».");
    if (bateria < 80)
        avisos << QStringLiteral("La batería está por debajo del 80%: Apple considera que toca cambiarla.");
    // True only when the optional holds false: while encryption is unknown it is empty, which does
    // not equal false, and nothing is said.
    if (c.cifrada == false)
        avisos << QStringLiteral("Tus copias no van cifradas: no incluyen el Llavero ni Salud.");
    // Blank lines part the warnings into paragraphs of the note.
    informe.nota = avisos.isEmpty() ? QStringLiteral("Está todo en orden.") : avisos.join(QStringLiteral("\n\n"));
    return informe;
}

// Heading, count and a blank line, then two lines per app in the order given: name, version and,
// if known, size; below, the id indented by four spaces.
QString InformesDelModelo::listaApps(const QString &nombre, const QString &fecha, const QList<AppIPhone> &apps)
{
    QString texto = QStringLiteral("MIS APPS — ") + nombre + QStringLiteral(" — ") + fecha + QLatin1Char('\n');
    texto += Formato::concuerda(apps.size(), "%n app instalada\n\n", "%n apps instaladas\n\n");
    for (const AppIPhone &app : apps) {
        texto += app.nombre + QStringLiteral("  (") + app.version + QLatin1Char(')');
        if (app.bytes)
            texto += QStringLiteral("  —  ") + Formato::tamano(*app.bytes);
        texto += QStringLiteral("\n    ") + app.id + QLatin1Char('\n');
    }
    return texto;
}
