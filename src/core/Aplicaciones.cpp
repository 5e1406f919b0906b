/*
 * Runs pymobiledevice3 to list or remove the user's apps and turns its output into app records or
 * a sentence to show. Both operations locate the tool and check their arguments before starting
 * it. leer returns a list and leaves its reason for failure in a process-wide text guarded by a
 * mutex, while desinstalar hands its reason straight back and does not touch that text. Since the
 * tool can exit with status 0 after a failure, what it printed is examined as well as the status.
 */
#include "core/Aplicaciones.h"

#include "core/AvisosPymobiledevice.h"
#include "core/Ejecutor.h"
#include "core/Herramientas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <mutex>

namespace {

struct Motivo
{
    std::mutex cerrojo;
    std::optional<QString> texto;
};

Motivo &motivo()
{
    // Built on first use, and C++ guarantees that this happens once even if several threads arrive
    // together.
    static Motivo m;
    return m;
}

// Neither may begin with "-": the tool would take it for one of its options.
bool udidValido(const QString &udid)
{
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9-]*")));
    return forma.match(udid).hasMatch();
}

// The first n characters as the user sees them: a character made of several
// code units is never cut in two.
QString primeros(const QString &texto, int n)
{
    // Example with n = 1 and an "e" followed by a combining accent: the first boundary is at 2, so
    // both code units are kept. Text with fewer than n characters runs out of boundaries, gets -1
    // and is returned whole.
    QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texto);
    qsizetype corte = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype siguiente = limites.toNextBoundary();
        if (siguiente < 0)
            return texto;
        corte = siguiente;
    }
    return texto.left(corte);
}

bool hablaDeFallo(const QString &salida)
{
    // Lower case first, so "ERROR" and "Failed" are recognised too.
    const QString minusculas = salida.toLower();
    return minusculas.contains(QLatin1String("error")) || minusculas.contains(QLatin1String("traceback"))
        || minusculas.contains(QLatin1String("failed"));
}

} // namespace

std::optional<QString> Aplicaciones::ultimoMotivo()
{
    auto &m = motivo();
    std::lock_guard bloqueo(m.cerrojo);
    // The copy is made while the lock is still held, so no other thread can change the text
    // halfway through.
    return m.texto;
}

void Aplicaciones::ponerUltimoMotivo(const std::optional<QString> &texto)
{
    auto &m = motivo();
    std::lock_guard bloqueo(m.cerrojo);
    m.texto = texto;
}

bool Aplicaciones::identificadorValido(const QString &identificador)
{
    // The pattern must cover the whole text: "com.ejemplo.app" passes, while "-h", ".app", "a b"
    // and an empty string do not. Unlike a UDID, it may contain dots and underscores after the
    // first character.
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*")));
    return forma.match(identificador).hasMatch();
}

QList<AppIPhone> Aplicaciones::leer(const QString &udid, bool conTamanos)
{
    // Cleared first, so an empty list without a reason can only mean that this reading found no
    // apps, not that an older message was left behind.
    ponerUltimoMotivo(std::nullopt);
    const auto herramienta = Herramientas::pymobiledevice();
    if (!herramienta) {
        ponerUltimoMotivo(QStringLiteral("No encuentro pymobiledevice3 en el ordenador."));
        return {};
    }
    if (!udidValido(udid)) {
        ponerUltimoMotivo(QStringLiteral("El identificador de este iPhone no es válido."));
        return {};
    }

    QStringList args{QStringLiteral("apps"), QStringLiteral("list"), QStringLiteral("--type"), QStringLiteral("User"),
                     QStringLiteral("--udid"), udid};
    if (conTamanos)
        args << QStringLiteral("--calculate-sizes");
    // What a tool cut short by the time-out printed is read all the same.
    const ResultadoProceso r = Ejecutor::correr(*herramienta, args, conTamanos ? kSegundosListaConTamanos : kSegundosLista);
    const QString &respuesta = r.salida;

    // Lines printed before the JSON are skipped by starting at the first brace. Text after the
    // closing brace is not removed and would make the parse fail.
    const qsizetype llave = respuesta.indexOf(QLatin1Char('{'));
    if (llave < 0) {
        // A failure it handled is told on standard error, with status 0.
        if (const auto motivo = AvisosPymobiledevice::fallo(r.error))
            ponerUltimoMotivo(*motivo);
        else if (respuesta.trimmed().isEmpty())
            ponerUltimoMotivo(QStringLiteral("El iPhone no contestó (respuesta vacía). ¿Sigue conectado y desbloqueado?"));
        else
            ponerUltimoMotivo(QStringLiteral("Respuesta inesperada: ") + primeros(respuesta, 180));
        return {};
    }

    const QByteArray json = respuesta.mid(llave).toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // An object cut off halfway ends here: no partial list is returned, even if some apps had
    // arrived complete.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        ponerUltimoMotivo(QStringLiteral("La respuesta llegó cortada (") + QString::number(json.size())
                          + QStringLiteral(" caracteres)."));
        return {};
    }

    QList<AppIPhone> apps;
    const QJsonObject todas = doc.object();
    for (auto it = todas.constBegin(); it != todas.constEnd(); ++it) {
        // Each key is the app's identifier and its value the properties; an entry whose value is
        // not an object is passed over without failing the rest.
        if (it.value().isObject())
            apps.append(AppIPhone::desdePropiedades(it.key(), it.value().toObject()));
    }
    return AppIPhone::ordenar(std::move(apps));
}

std::optional<QString> Aplicaciones::desinstalar(const QString &udid, const QString &identificador, double segundos)
{
    const auto herramienta = Herramientas::pymobiledevice();
    if (!herramienta)
        return QStringLiteral("Falta pymobiledevice3");
    if (!identificadorValido(identificador))
        return QStringLiteral("«") + identificador + QStringLiteral("» no es un identificador de app.");
    if (!udidValido(udid))
        return QStringLiteral("El identificador de este iPhone no es válido.");

    const ResultadoProceso r = Ejecutor::correr(
        *herramienta, {QStringLiteral("apps"), QStringLiteral("uninstall"), identificador, QStringLiteral("--udid"), udid},
        segundos);
    // Checked before the output, because a tool that never started has printed nothing to judge.
    if (!r.arranco)
        return QStringLiteral("No se pudo arrancar pymobiledevice3.");
    // The failures it handles are log records on standard error, with status 0.
    if (const auto motivo = AvisosPymobiledevice::fallo(r.error))
        return motivo;
    if (hablaDeFallo(r.salida))
        return r.salida.trimmed();
    if (hablaDeFallo(r.error))
        return r.error.trimmed();
    // The tool was cut short: nobody can say the app is gone.
    if (r.agotado)
        return QStringLiteral("El iPhone no contestó a tiempo; puede que la app siga instalada.");
    // The status is tested last, after the texts that explain more. The message comes from
    // standard error without its log prefixes, then from standard output; if both are blank and
    // the status is 2, the sentence just names code 2.
    if (r.estado != 0) {
        QStringList errores;
        for (const QString &l : r.error.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            errores << AvisosPymobiledevice::sinPrefijo(l.trimmed());
        const QString error = errores.join(QLatin1Char('\n')).trimmed();
        const QString dicho = error.isEmpty() ? r.salida.trimmed() : error;
        if (!dicho.isEmpty())
            return dicho;
        return QStringLiteral("No se pudo quitar la app (pymobiledevice3 terminó con el código %1).").arg(r.estado);
    }
    return std::nullopt;
}
