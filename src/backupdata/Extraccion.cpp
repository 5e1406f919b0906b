#include "backupdata/Extraccion.h"

#include "platform/Entorno.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>

namespace {

// Seconds between 1 January 1970 and 1 January 2001, both UTC.
constexpr double kReferenciaApple = 978307200.0;
// The first and last second of the years 1 and 9999, in Unix time, with a
// day's margin for the local offset; the year is checked again afterwards.
constexpr double kPrimerSegundo = -62135596800.0 + 86400.0;
constexpr double kUltimoSegundo = 253402300799.0 - 86400.0;

void dosCifras(QChar *&p, int n)
{
    *p++ = QChar(u'0' + n / 10);
    *p++ = QChar(u'0' + n % 10);
}

qint64 divisionEntera(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// The local zone's offset at a Unix second. Asking the zone is slow (the C
// library looks at the zone file on every call), and a zone keeps one offset
// for months: each answer is kept with the span between the zone's two
// transitions around it, so a million message dates cost a few look-ups.
qint64 desfaseLocal(qint64 segundos)
{
    struct Tramo
    {
        qint64 hasta;
        qint64 desfase;
    };
    thread_local QMap<qint64, Tramo> tramos;   // by the span's first second
    auto it = tramos.upperBound(segundos);
    if (it != tramos.begin()) {
        --it;
        if (segundos < it->hasta)
            return it->desfase;
    }
    const QDateTime cuando = QDateTime::fromSecsSinceEpoch(segundos, Qt::UTC);
    const qint64 desfase = cuando.toLocalTime().offsetFromUtc();
    const QTimeZone zona = QTimeZone::systemTimeZone();
    qint64 desde = segundos;
    qint64 hasta = segundos + 1;
    if (zona.isValid() && zona.offsetFromUtc(cuando) == desfase) {
        const QTimeZone::OffsetData antes = zona.previousTransition(cuando);
        const QTimeZone::OffsetData despues = zona.nextTransition(cuando);
        const qint64 previa = antes.atUtc.isValid() ? antes.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        // The span holds only when the offset since the previous transition is this one.
        if (!antes.atUtc.isValid() || antes.offsetFromUtc == desfase)
            desde = previa;
        hasta = despues.atUtc.isValid() ? despues.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }
    if (tramos.size() > 256)
        tramos.clear();
    tramos.insert(desde, {hasta, desfase});
    return desfase;
}

// "dd/MM/yyyy HH:mm" of a Unix second in the local time zone.
QString textoDeSegundos(qint64 segundos)
{
    const qint64 desfase = desfaseLocal(segundos);
    const qint64 local = segundos + desfase;
    const qint64 dias = divisionEntera(local, 86400);
    const qint64 enElDia = local - dias * 86400;
    // Days since 1970-01-01 to the civil date (proleptic Gregorian).
    const qint64 z = dias + 719468;
    const qint64 era = divisionEntera(z, 146097);
    const qint64 delEra = z - era * 146097;
    const qint64 anoDelEra = (delEra - delEra / 1460 + delEra / 36524 - delEra / 146096) / 365;
    const qint64 diaDelAno = delEra - (365 * anoDelEra + anoDelEra / 4 - anoDelEra / 100);
    const qint64 mp = (5 * diaDelAno + 2) / 153;
    const int dia = int(diaDelAno - (153 * mp + 2) / 5 + 1);
    const int mes = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 ano = anoDelEra + era * 400 + (mes <= 2 ? 1 : 0);
    if (ano < 1 || ano > 9999)
        return {};

    QString texto(16, Qt::Uninitialized);
    QChar *p = texto.data();
    dosCifras(p, dia);
    *p++ = u'/';
    dosCifras(p, mes);
    *p++ = u'/';
    dosCifras(p, int(ano / 100));
    dosCifras(p, int(ano % 100));
    *p++ = u' ';
    dosCifras(p, int(enElDia / 3600));
    *p++ = u':';
    dosCifras(p, int(enElDia % 3600 / 60));
    return texto;
}

} // namespace

namespace Extraccion {

QStringList buscar(const QString &nombre, const QString &dentro)
{
    QStringList halladas;
    if (nombre.isEmpty())
        return halladas;
    QDirIterator it(dentro, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        if (it.fileName() == nombre)
            halladas << ruta;
    }
    return halladas;
}

std::optional<QString> buscarPublico(const QString &nombre, const QString &dentro)
{
    QDirIterator it(dentro, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        if (it.fileName() == nombre)
            return ruta;
    }
    return std::nullopt;
}

QString carpetaDeCopias()
{
    return Entorno::temporalPrivado() + QStringLiteral("/zurano-bd");
}

BaseDeDatos abrirPublico(const QString &ruta)
{
    const QString carpeta = carpetaDeCopias();
    QDir().mkpath(carpeta);
    const QString copia = carpeta + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                          + QLatin1Char('-') + QFileInfo(ruta).fileName();
    if (!copiarEncima(ruta, copia)) {
        QFile::remove(copia);
        return abrirDirecto(ruta);
    }
    auto descartar = [&copia] {
        for (const QString &fin : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(copia + fin);
    };
    for (const QString &fin : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(ruta + fin))
            copiarEncima(ruta + fin, copia + fin);
    }
    sqlite3 *conexion = nullptr;
    const QByteArray nativa = QFile::encodeName(copia);
    if (sqlite3_open_v2(nativa.constData(), &conexion, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(conexion);
        descartar();
        return abrirDirecto(ruta);
    }
    // From here on the handle owns the copy and deletes it when it closes.
    return BaseDeDatos(conexion, copia);
}

BaseDeDatos abrirDirecto(const QString &ruta)
{
    const QByteArray uri = QByteArrayLiteral("file:")
                           + QUrl::toPercentEncoding(QFileInfo(ruta).absoluteFilePath(), QByteArrayLiteral("/"))
                           + QByteArrayLiteral("?immutable=1");
    sqlite3 *conexion = nullptr;
    if (sqlite3_open_v2(uri.constData(), &conexion, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(conexion);
        return {};
    }
    return BaseDeDatos(conexion, QString());
}

qint64 recorrerFilas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros,
                     const std::function<bool(const Fila &)> &fila)
{
    if (!base)
        return 0;
    sqlite3_stmt *sentencia = nullptr;
    const QByteArray texto = consulta.toUtf8();
    if (sqlite3_prepare_v2(base.nativa(), texto.constData(), int(texto.size()), &sentencia, nullptr) != SQLITE_OK) {
        sqlite3_finalize(sentencia);
        return 0;
    }
    for (int i = 0; i < parametros.size(); ++i) {
        const QByteArray valor = parametros.at(i).toUtf8();
        if (sqlite3_bind_text(sentencia, i + 1, valor.constData(), int(valor.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
            sqlite3_finalize(sentencia);
            return 0;
        }
    }
    qint64 leidas = 0;
    Fila actual;
    while (sqlite3_step(sentencia) == SQLITE_ROW) {
        const int columnas = sqlite3_column_count(sentencia);
        actual.resize(columnas);
        for (int c = 0; c < columnas; ++c) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(sentencia, c));
            const int largo = sqlite3_column_bytes(sentencia, c);
            // fromUtf8 puts U+FFFD in place of bytes that are not UTF-8.
            actual[c] = bytes ? QString::fromUtf8(bytes, largo) : QString();
        }
        ++leidas;
        if (!fila(actual))
            break;
    }
    sqlite3_finalize(sentencia);
    return leidas;
}

QList<Fila> filasPublicas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros)
{
    QList<Fila> filas;
    recorrerFilas(base, consulta, parametros, [&filas](const Fila &f) {
        filas.append(f);
        return true;
    });
    return filas;
}

QString fechaApplePublica(QStringView texto)
{
    if (texto.isEmpty() || texto.size() > 64)
        return {};
    char ascii[64];
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto.at(i).unicode();
        if (c > 0x7f)
            return {};
        ascii[i] = char(c);
    }
    // from_chars reads the C locale's form and no leading blank or sign, and the
    // whole text must be used.
    double valor = 0.0;
    const char *fin = ascii + texto.size();
    const auto [donde, error] = std::from_chars(ascii, fin, valor);
    if (error != std::errc() || donde != fin)
        return {};
    if (!std::isfinite(valor) || !(valor > 0.0))
        return {};
    if (valor > 1e12)
        valor /= 1e9;
    const double segundos = std::floor(valor + kReferenciaApple);
    if (!(segundos >= kPrimerSegundo && segundos <= kUltimoSegundo))
        return {};
    return textoDeSegundos(qint64(segundos));
}

bool escribirPublico(const QString &texto, const QString &fichero)
{
    return escribirBytes(texto.toUtf8(), fichero);
}

bool escribirBytes(const QByteArray &bytes, const QString &fichero, QString *porque)
{
    const QString carpeta = QFileInfo(fichero).absolutePath();
    QDir().mkpath(carpeta);
    // Written whole beside the target, then renamed over it: a reader sees the
    // old file or the new one, never half of one. No sync to disk per file:
    // an extraction writes thousands of them, and waiting for the disk on each
    // would take most of its time. The temporary file is created 0600, so no
    // byte is ever readable by anyone else.
    QTemporaryFile f(carpeta + QStringLiteral("/.zurano-XXXXXX"));
    auto fallo = [porque](const QString &texto) {
        if (porque)
            *porque = texto;
        return false;
    };
    if (!f.open())
        return fallo(f.errorString());
    if (f.write(bytes) != bytes.size() || !f.flush())
        return fallo(f.errorString());
    if (::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(fichero).constData()) != 0)
        return fallo(QString::fromLocal8Bit(std::strerror(errno)));
    f.setAutoRemove(false);
    return true;
}

bool copiarEncima(const QString &desde, const QString &a)
{
    const QFileInfo fuente(desde);
    if (fuente.isSymLink() || !fuente.isFile())
        return false;
    QFile::remove(a);
    return QFile::copy(desde, a);
}

qint64 copiarCarpeta(const QString &desde, const QString &a)
{
    if (!QDir().mkpath(a))
        return 0;
    qint64 copiados = 0;
    const QDir raiz(desde);
    QDirIterator it(desde, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo info = it.fileInfo();
        const QString destino = a + QLatin1Char('/') + raiz.relativeFilePath(ruta);
        if (info.isDir())
            QDir().mkpath(destino);
        else if (copiarEncima(ruta, destino))
            ++copiados;
    }
    return copiados;
}

}
