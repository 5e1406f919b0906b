#include "backupdata/Extraccion.h"
#include "backupdata/NombresEnDisco.h"
#include "backupdata/RegistroDeEscritos.h"

#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"
#include "core/Formato.h"
#include "core/RutaSegura.h"
#include "ui/RegistroDeChats.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

void dosCifras(char *&p, int n)
{
    *p++ = char('0' + n / 10);
    *p++ = char('0' + n % 10);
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
    // The spans belong to the zone they were read in: once the C library has
    // taken another zone (the person moved the clock to where they are), they
    // are read again. The library keeps each zone's names once, so the names'
    // addresses tell the zone apart without comparing texts on every date.
    thread_local long zonaDeLosTramos = 0;
    thread_local const char *nombresDeLaZona[2] = {nullptr, nullptr};
    if (zonaDeLosTramos != timezone || nombresDeLaZona[0] != tzname[0] || nombresDeLaZona[1] != tzname[1]) {
        tramos.clear();
        zonaDeLosTramos = timezone;
        nombresDeLaZona[0] = tzname[0];
        nombresDeLaZona[1] = tzname[1];
    }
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

// "dd/MM/yyyy HH:mm" of a Unix second in the local time zone, at `p`, or only
// "dd/MM/yyyy" of its day in UTC where `soloElDia`; false outside the years 1
// to 9999.
bool textoDeSegundos(qint64 segundos, char *p, bool soloElDia = false)
{
    const qint64 desfase = soloElDia ? 0 : desfaseLocal(segundos);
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
        return false;

    dosCifras(p, dia);
    *p++ = u'/';
    dosCifras(p, mes);
    *p++ = u'/';
    dosCifras(p, int(ano / 100));
    dosCifras(p, int(ano % 100));
    if (soloElDia)
        return true;
    *p++ = u' ';
    dosCifras(p, int(enElDia / 3600));
    *p++ = u':';
    dosCifras(p, int(enElDia % 3600 / 60));
    return true;
}

thread_local Extraccion::Vigia *vigiaDelHilo = nullptr;

// SQLite asks this every few thousand steps of a statement; a non-zero answer
// interrupts it, so that a cancel stops even a query that would run for minutes.
int interrumpir(void *seguir)
{
    return static_cast<std::atomic<bool> *>(seguir)->load(std::memory_order_relaxed) ? 0 : 1;
}

// The last path components of a database, for the task's log.
QString nombreVisible(const QString &ruta)
{
    return QFileInfo(ruta).fileName();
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

std::optional<QString> buscarBase(const QString &nombre, const QString &dentro, const QStringList &dondeIOS)
{
    for (const QString &relativa : dondeIOS) {
        if (const auto real = RutaSegura::ficheroDentroDe(dentro + QLatin1Char('/') + relativa, dentro))
            return real;
    }
    QStringList halladas;
    for (const QString &ruta : buscar(nombre, dentro)) {
        if (QFileInfo(ruta).isFile())
            halladas << ruta;
    }
    if (halladas.isEmpty())
        return std::nullopt;
    std::sort(halladas.begin(), halladas.end());
    return halladas.first();
}

std::optional<QString> carpetaDentro(const QString &dentro, const QString &relativa)
{
    const auto real = RutaSegura::dentroDe(dentro + QLatin1Char('/') + relativa, dentro);
    if (!real || !QFileInfo(*real).isDir())
        return std::nullopt;
    return real;
}

ConVigia::ConVigia(Vigia &vigia)
    : anterior(vigiaDelHilo)
{
    vigiaDelHilo = &vigia;
}

ConVigia::~ConVigia()
{
    vigiaDelHilo = anterior;
}

bool seguir()
{
    return !vigiaDelHilo || vigiaDelHilo->seguir->load(std::memory_order_relaxed);
}

void avisar(const QString &linea)
{
    if (vigiaDelHilo)
        vigiaDelHilo->avisos << linea;
}

Interrumpible::Interrumpible(const BaseDeDatos &base)
    : base(base)
{
    if (vigiaDelHilo && base)
        sqlite3_progress_handler(base.nativa(), 4096, &interrumpir, vigiaDelHilo->seguir.get());
}

Interrumpible::~Interrumpible()
{
    if (base)
        sqlite3_progress_handler(base.nativa(), 0, nullptr, nullptr);
}

QString carpetaDeCopias()
{
    return Entorno::temporalEnDisco();
}

namespace {

// SQLite's default 2 MB of page cache makes a reading that sorts a large
// Messages or WhatsApp database read the same pages from the file again and
// again, and spill its sort to disk early: 16 MB takes about a third off
// that reading's time.
void conMasCache(sqlite3 *conexion)
{
    sqlite3_exec(conexion, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
}

} // namespace

BaseDeDatos abrirPublico(const QString &ruta)
{
    const bool conWal = QFileInfo::exists(ruta + QStringLiteral("-wal"));
    auto sinSusCambios = [&](const QString &porque) {
        if (!conWal)
            return;
        avisar(nombreVisible(ruta) + QStringLiteral(": no pude leer sus últimos cambios (") + nombreVisible(ruta)
               + QStringLiteral("-wal); puede que falten los datos más recientes. ") + porque);
        if (vigiaDelHilo)
            ++vigiaDelHilo->basesSinCambios;
    };
    auto trabajo = std::make_unique<CarpetaDeTrabajo>(QStringLiteral("zurano-bd"));
    if (!trabajo->valida()) {
        sinSusCambios(QStringLiteral("No pude preparar la carpeta de trabajo."));
        return abrirDirecto(ruta);
    }
    const QString copia = trabajo->ruta() + QLatin1Char('/')
                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-')
                          + QFileInfo(ruta).fileName();
    QString porque;
    if (!copiarEncima(ruta, copia, &porque)) {
        trabajo.reset();
        if (!seguir())
            return {};
        sinSusCambios(porque);
        return abrirDirecto(ruta);
    }
    for (const QString &fin : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(ruta + fin) && !copiarEncima(ruta + fin, copia + fin, &porque)) {
            if (!seguir())
                return {};
            // Without its log the copy would read as the database stood
            // before the last changes: the person is told, and what the main
            // file holds is still read.
            if (fin == QLatin1String("-wal"))
                sinSusCambios(porque);
        }
    }
    sqlite3 *conexion = nullptr;
    const QByteArray nativa = QFile::encodeName(copia);
    if (sqlite3_open_v2(nativa.constData(), &conexion, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(conexion);
        trabajo.reset();
        sinSusCambios(QString());
        return abrirDirecto(ruta);
    }
    conMasCache(conexion);
    // From here on the handle owns the copy and deletes it when it closes.
    return BaseDeDatos(conexion, copia, std::move(trabajo));
}

BaseDeDatos abrirDirecto(const QString &ruta)
{
    const QByteArray uri = QByteArrayLiteral("file:")
                           + QUrl::toPercentEncoding(QFileInfo(ruta).absoluteFilePath(), QByteArrayLiteral("/"))
                           + QByteArrayLiteral("?immutable=1");
    sqlite3 *conexion = nullptr;
    if (sqlite3_open_v2(uri.constData(), &conexion, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(conexion);
        return {};
    }
    conMasCache(conexion);
    return BaseDeDatos(conexion, QString(), nullptr);
}

qint64 recorrerFilas(const BaseDeDatos &base, const QString &consulta, const QStringList &parametros,
                     const std::function<bool(const Fila &)> &fila, QString *fallo)
{
    if (fallo)
        fallo->clear();
    if (!base)
        return 0;
    sqlite3_stmt *sentencia = nullptr;
    const QByteArray texto = consulta.toUtf8();
    if (sqlite3_prepare_v2(base.nativa(), texto.constData(), int(texto.size()), &sentencia, nullptr) != SQLITE_OK) {
        if (fallo)
            *fallo = porQueNoSeLee(base);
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
    const Interrumpible interrumpible(base);
    int paso = SQLITE_ROW;
    while ((paso = sqlite3_step(sentencia)) == SQLITE_ROW) {
        const int columnas = sqlite3_column_count(sentencia);
        actual.resize(columnas);
        for (int c = 0; c < columnas; ++c) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(sentencia, c));
            const int largo = sqlite3_column_bytes(sentencia, c);
            // fromUtf8 puts U+FFFD in place of bytes that are not UTF-8.
            actual[c] = bytes ? QString::fromUtf8(bytes, largo) : QString();
        }
        ++leidas;
        if (!fila(actual)) {
            paso = SQLITE_DONE;
            break;
        }
    }
    // A cancel interrupts the statement: that is no fault of the database.
    if (fallo && leidas == 0 && paso != SQLITE_DONE && seguir())
        *fallo = porQueNoSeLee(base);
    sqlite3_finalize(sentencia);
    return leidas;
}

bool hayTabla(const BaseDeDatos &base, const char *tabla)
{
    bool hay = false;
    recorrerFilas(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE"),
                  {QString::fromLatin1(tabla)}, [&hay](const Fila &) {
                      hay = true;
                      return false;
                  });
    return hay;
}

bool hayColumna(const BaseDeDatos &base, const char *tabla, const char *columna)
{
    bool hay = false;
    recorrerFilas(base, QStringLiteral("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE"),
                  {QString::fromLatin1(tabla), QString::fromLatin1(columna)}, [&hay](const Fila &) {
                      hay = true;
                      return false;
                  });
    return hay;
}

QByteArray columnaOpcional(const BaseDeDatos &base, const char *tabla, const char *alias, const char *columna)
{
    if (!hayColumna(base, tabla, columna))
        return QByteArrayLiteral("NULL");
    return QByteArray(alias) + '.' + columna;
}

QString porQueNoSeLee(const BaseDeDatos &base)
{
    if (!base)
        return QStringLiteral("no se pudo abrir");
    switch (sqlite3_errcode(base.nativa()) & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("está dañada o no es una base de datos");
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return QStringLiteral("no se pudo leer del disco");
    default:
        // SQLite's own words name what is missing ("no such column: …").
        return QStringLiteral("no tiene la forma que espero (")
               + QString::fromUtf8(sqlite3_errmsg(base.nativa())) + QLatin1Char(')');
    }
}

void noPudeLeer(const QString &ruta, const QString &porque)
{
    if (!seguir())
        return;
    avisar(QStringLiteral("No pude leer ") + nombreVisible(ruta) + QStringLiteral(": ") + porque + QLatin1Char('.'));
}

QString enumerados(const QStringList &dichos)
{
    // A few say which; thousands would bury the rest of the log.
    constexpr qsizetype kNombrados = 10;
    QString r = dichos.mid(0, kNombrados).join(QStringLiteral(", "));
    if (dichos.size() > kNombrados)
        r += Formato::concuerda(dichos.size() - kNombrados, " y %n más", " y %n más");
    return r;
}

QString nombrados(const QStringList &nombres)
{
    QStringList entre;
    entre.reserve(nombres.size());
    for (const QString &n : nombres)
        entre << QStringLiteral("«") + n + QStringLiteral("»");
    return enumerados(entre);
}

void NoGuardados::anotar(const QString &nombre, const QString &motivo)
{
    if (nombres.isEmpty())
        porque = motivo;
    nombres << nombre;
}

void NoGuardados::decir(const QString &uno, const QString &varios) const
{
    if (nombres.isEmpty() || !seguir())
        return;
    if (nombres.size() == 1)
        avisar(QStringLiteral("No pude guardar ") + uno + QLatin1Char(' ') + nombrados(nombres) + QStringLiteral(": ")
               + porque + QLatin1Char('.'));
    else
        avisar(QStringLiteral("No pude guardar %1 %2 (%3): ").arg(nombres.size()).arg(varios, porque)
               + nombrados(nombres) + QLatin1Char('.'));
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

namespace {

// A stored date's text read as the plain decimal number it must be.
std::optional<double> numeroDeFecha(QStringView texto)
{
    if (texto.isEmpty() || texto.size() > 64)
        return std::nullopt;
    char ascii[64];
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto.at(i).unicode();
        if (c > 0x7f)
            return std::nullopt;
        ascii[i] = char(c);
    }
    // from_chars reads the C locale's form and no leading blank or sign, and the
    // whole text must be used.
    double valor = 0.0;
    const char *fin = ascii + texto.size();
    const auto [donde, error] = std::from_chars(ascii, fin, valor);
    if (error != std::errc() || donde != fin)
        return std::nullopt;
    return valor;
}

// The Unix second of a date as iOS stores it; none for 0 and below, for
// infinities and NaN, and for instants outside the years 1 to 9999.
std::optional<qint64> segundosUnix(double valor)
{
    if (!std::isfinite(valor) || !(valor > 0.0))
        return std::nullopt;
    if (valor > 1e12)
        valor /= 1e9;
    const double segundos = std::floor(valor + kReferenciaApple);
    if (!(segundos >= kPrimerSegundo && segundos <= kUltimoSegundo))
        return std::nullopt;
    return qint64(segundos);
}

} // namespace

QString fechaApplePublica(QStringView texto)
{
    const auto valor = numeroDeFecha(texto);
    char fecha[16];
    if (!valor || !fechaAppleEn(*valor, fecha))
        return {};
    return QString::fromLatin1(fecha, 16);
}

QString diaApplePublico(QStringView texto)
{
    const auto valor = numeroDeFecha(texto);
    const auto segundos = valor ? segundosUnix(*valor) : std::nullopt;
    char dia[10];
    if (!segundos || !textoDeSegundos(*segundos, dia, true))
        return {};
    return QString::fromLatin1(dia, 10);
}

bool fechaAppleEn(double valor, char *destino)
{
    const auto segundos = segundosUnix(valor);
    return segundos && textoDeSegundos(*segundos, destino);
}

bool escribirPublico(const QString &texto, const QString &fichero)
{
    EscritorPublico escritor(fichero);
    escritor.escribir(QStringView(texto));
    return escritor.terminar();
}

bool escribirBytes(const QByteArray &bytes, const QString &fichero, QString *porque, std::optional<struct stat> *comoQuedo,
                   QByteArrayView marca)
{
    EscritorPublico escritor(fichero);
    if (!marca.isEmpty())
        escritor.marcar(marca);
    escritor.escribir(QByteArrayView(bytes));
    const bool escrito = escritor.terminar(porque);
    if (comoQuedo)
        *comoQuedo = escrito ? escritor.comoQuedo() : std::nullopt;
    return escrito;
}

// The name of a file written beside its target until it takes the target's
// place: hidden, and ours by its very form, so that what a killed run left
// can be told from anything of the person's.
bool esAMedias(QStringView nombre)
{
    if (nombre.size() != kLargoAMedias || !nombre.startsWith(QLatin1String(kPrefijoAMedias)))
        return false;
    for (qsizetype i = 8; i < nombre.size(); ++i) {
        const char16_t u = nombre.at(i).unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
              || (u == kRehusadoPorFat && i == nombre.size() - 1)))
            return false;
    }
    return true;
}

// What is not yet written waits here up to this many bytes: large writes,
// and little memory.
constexpr qsizetype kPendienteMaximo = 1024 * 1024;

struct EscritorPublico::Datos
{
    QString fichero;
    // Written beside the target, then renamed over it: a reader sees the old
    // file or the new one, never half of one. No sync to disk per file: an
    // extraction writes thousands of them, and waiting for the disk on each
    // would take most of its time. The temporary file is created 0600, so no
    // byte is ever readable by anyone else.
    QTemporaryFile f;
    QChar alto;   // the first half of a character still to come whole
    QByteArray pendiente;
    QString fallo;   // the first failure; empty while all went well
    qint64 escritos = 0;
    std::optional<struct stat> quedo;

    // A write cut short by a full disk is no error for QFile, which then
    // has no words for it: the system's are taken.
    void escribir(const char *bytes, qsizetype n)
    {
        errno = 0;
        if (f.write(bytes, n) != n)
            fallo = errno ? QString::fromLocal8Bit(std::strerror(errno)) : f.errorString();
        escritos += n;
    }

    void vaciar()
    {
        if (fallo.isEmpty() && !pendiente.isEmpty())
            escribir(pendiente.constData(), pendiente.size());
        pendiente.clear();
    }
};

EscritorPublico::EscritorPublico(const QString &fichero)
    : d(std::make_unique<Datos>())
{
    d->fichero = fichero;
    const QString carpeta = QFileInfo(fichero).absolutePath();
    crearCarpeta(carpeta);
    d->f.setFileTemplate(carpeta + QLatin1Char('/') + QLatin1String(kPrefijoAMedias) + QStringLiteral("XXXXXX"));
    if (!d->f.open())
        d->fallo = d->f.errorString();
    d->pendiente.reserve(kPendienteMaximo);
}

EscritorPublico::~EscritorPublico() = default;

void EscritorPublico::escribir(QStringView texto)
{
    if (!d->fallo.isEmpty())
        return;
    // A character outside the basic plane split between two calls is joined
    // again; the rest is converted as the whole text would be at once (a
    // lone half of one becomes "?").
    QString junto;
    if (!d->alto.isNull()) {
        junto = QString(d->alto) + texto.toString();
        texto = junto;
        d->alto = QChar();
    }
    if (!texto.isEmpty() && texto.back().isHighSurrogate()) {
        d->alto = texto.back();
        texto.chop(1);
    }
    d->pendiente.append(texto.toUtf8());
    if (d->pendiente.size() >= kPendienteMaximo)
        d->vaciar();
}

void EscritorPublico::marcar(QByteArrayView marca)
{
    if (d->fallo.isEmpty())
        marcarAbierto(d->f.handle(), d->fichero, marca);
}

void EscritorPublico::escribir(QByteArrayView bytes)
{
    if (!d->fallo.isEmpty())
        return;
    if (d->pendiente.size() + bytes.size() > kPendienteMaximo)
        d->vaciar();
    if (bytes.size() >= kPendienteMaximo) {
        if (d->fallo.isEmpty())
            d->escribir(bytes.data(), bytes.size());
        return;
    }
    d->pendiente.append(bytes);
}

bool EscritorPublico::terminar(QString *porque)
{
    if (!d->alto.isNull() && d->fallo.isEmpty())
        d->pendiente.append(QStringView(&d->alto, 1).toUtf8());
    d->vaciar();
    if (d->fallo.isEmpty() && !d->f.flush())
        d->fallo = d->f.errorString();
    // The file's times as our last write left them: a write by anyone else
    // after the name is taken changes them.
    struct stat antes {};
    const bool conAntes = d->fallo.isEmpty() && ::fstat(d->f.handle(), &antes) == 0;
    const QByteArray nativo = QFile::encodeName(d->fichero);
    if (d->fallo.isEmpty() && ::rename(QFile::encodeName(d->f.fileName()).constData(), nativo.constData()) != 0)
        d->fallo = QString::fromLocal8Bit(std::strerror(errno));
    if (!d->fallo.isEmpty()) {
        if (porque)
            *porque = d->fallo;
        return false;
    }
    d->f.setAutoRemove(false);
    // Taking the name changes the file's change time: it is looked at again
    // through the file kept open, and under the name, and both must agree.
    struct stat abierto {}, nombrado {};
    if (conAntes && ::fstat(d->f.handle(), &abierto) == 0 && ::lstat(nativo.constData(), &nombrado) == 0
        && S_ISREG(nombrado.st_mode) && RegistroDeChats::de(abierto) == RegistroDeChats::de(nombrado)
        && nombrado.st_size == d->escritos && nombrado.st_mtim.tv_sec == antes.st_mtim.tv_sec
        && nombrado.st_mtim.tv_nsec == antes.st_mtim.tv_nsec)
        d->quedo = nombrado;
    return true;
}

std::optional<struct stat> EscritorPublico::comoQuedo() const
{
    return d->quedo;
}

bool copiarEncima(const QString &desde, const QString &a, QString *porque)
{
    auto fallo = [porque](const QString &texto) {
        if (porque)
            *porque = texto;
        return false;
    };
    // Not blocking, so that a named pipe in place of a file is refused at once
    // instead of waiting for a writer that never comes.
    const int fuente = ::open(QFile::encodeName(desde).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fuente < 0)
        return fallo(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fuente, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fuente);
        return fallo(QStringLiteral("No es un archivo."));
    }
    // Written beside `a` and put in its place at the end, so that a copy
    // that fails or is killed leaves the earlier file whole.
    const QByteArray nativo = QFile::encodeName(a);
    QByteArray aMedias = QFile::encodeName(QFileInfo(a).absolutePath()) + '/' + kPrefijoAMedias + "XXXXXX";
    const int destino = ::mkostemp(aMedias.data(), O_CLOEXEC);
    if (destino < 0) {
        ::close(fuente);
        return fallo(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // In pieces, so that a cancel stops a copy of a large file in the middle.
    constexpr size_t kPieza = size_t(8) << 20;
    bool bien = true;
    int error = 0;
    off_t hecho = 0;
    while (hecho < st.st_size) {
        if (!seguir()) {
            bien = false;
            error = ECANCELED;
            break;
        }
        const ssize_t n = ::sendfile(destino, fuente, nullptr, std::min<size_t>(kPieza, size_t(st.st_size - hecho)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            bien = false;
            error = n < 0 ? errno : EIO;
            break;
        }
        hecho += n;
    }
    ::close(fuente);
    if (::close(destino) != 0 && bien) {
        bien = false;
        error = errno;
    }
    if (bien && ::rename(aMedias.constData(), nativo.constData()) != 0) {
        bien = false;
        error = errno;
    }
    if (!bien) {
        ::unlink(aMedias.constData());
        return fallo(QString::fromLocal8Bit(std::strerror(error)));
    }
    return true;
}

bool copiarDeUnItem(RegistroDeEscritos &registro, const QString &desde, const QString &a, const QString &enRegistro,
                    QByteArrayView clave, QString *porque)
{
    // Hashed as it stands now, before the copy: what the copy puts there.
    const auto suma = RegistroDeEscritos::sumaDe(desde);
    // A file that holds those very bytes still is left as it is.
    if (suma && registro.tiene(enRegistro, clave, *suma))
        return true;
    if (!copiarEncima(desde, a, porque))
        return false;
    if (suma)
        registro.anotarFichero(enRegistro, clave, *suma);
    else
        registro.anotarFichero(enRegistro, clave);
    return true;
}

namespace {

// One folder of the tree, and the folders below it. Its entries go by the
// order of their names, so that names the disk holds as one are numbered the
// same way at every reading. Each file copied is known to the record of the
// tree's top folder by its path there (`haciaA`), for the item its path in
// the backup names (`haciaDesde`); `haciaDesde` is also what a file that
// could not be saved is named by.
qint64 copiarDentro(const QString &desde, const QString &a, std::optional<CarpetaDatos::ComoNombra> como,
                    RegistroDeEscritos &registro, const QString &haciaDesde, const QString &haciaA,
                    NoGuardados *noGuardados)
{
    QString porque;
    if (!crearCarpeta(a, &porque)) {
        if (noGuardados)
            anotarCarpeta(desde, porque, *noGuardados, haciaDesde.chopped(haciaDesde.endsWith(QLatin1Char('/')) ? 1 : 0));
        return 0;
    }
    NombresEn nombres(a, como);
    QStringList entradas = QDir(desde).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    std::sort(entradas.begin(), entradas.end());
    // How many entries make each name as the disk takes it.
    QHash<QString, int> hacen;
    const auto comparable = [&nombres](const QString &n) {
        return CarpetaDatos::nombreComparable(CarpetaDatos::nombreAdmitido(n, nombres.como()), nombres.como());
    };
    for (const QString &n : std::as_const(entradas))
        ++hacen[comparable(n)];
    qint64 copiados = 0;
    for (const QString &n : entradas) {
        if (!seguir())
            break;
        const QString ruta = desde + QLatin1Char('/') + n;
        const QString dentro = haciaDesde + n;
        struct stat info {};
        if (::lstat(QFile::encodeName(ruta).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const QString dado = nombres.paraCopia(n, true);
            copiados += copiarDentro(ruta, a + QLatin1Char('/') + dado, nombres.como(), registro,
                                     dentro + QLatin1Char('/'), haciaA + dado + QLatin1Char('/'), noGuardados);
            continue;
        }
        const QByteArray clave = dentro.toUtf8();
        const bool unico = hacen.value(comparable(n)) == 1;
        const QString dado = nombres.paraCopia(n, false, [&](const QString &otro) {
            return registro.tomar(haciaA + otro, clave, ruta, unico && otro == n);
        });
        if (copiarDeUnItem(registro, ruta, a + QLatin1Char('/') + dado, haciaA + dado, clave, &porque))
            ++copiados;
        else if (noGuardados && S_ISREG(info.st_mode) && seguir())
            noGuardados->anotar(dentro, porque);
    }
    return copiados;
}

} // namespace

qint64 copiarCarpeta(const QString &desde, const QString &a, NoGuardados *noGuardados, RegistroDeEscritos *registro)
{
    QString porque;
    if (!crearCarpeta(a, &porque)) {
        if (noGuardados)
            anotarCarpeta(desde, porque, *noGuardados, QString());
        return 0;
    }
    std::optional<RegistroDeEscritos> propio;
    RegistroDeEscritos &deA = registro ? *registro : propio.emplace(a);
    const qint64 copiados = copiarDentro(desde, a, std::nullopt, deA, {}, {}, noGuardados);
    deA.guardar();
    return copiados;
}

void anotarCarpeta(const QString &desde, const QString &porque, NoGuardados &noGuardados, const QString &relativa)
{
    QDirIterator it(desde, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QDir arriba(desde);
    while (it.hasNext() && seguir()) {
        const QString dentro = arriba.relativeFilePath(it.next());
        noGuardados.anotar(relativa.isEmpty() ? dentro : relativa + QLatin1Char('/') + dentro, porque);
    }
}

bool crearCarpeta(const QString &carpeta, QString *porque)
{
    const QString absoluta = QFileInfo(carpeta).absoluteFilePath();
    if (QFileInfo(absoluta).isDir())
        return true;
    const QString padre = QFileInfo(absoluta).absolutePath();
    if (padre != absoluta && !crearCarpeta(padre, porque))
        return false;
    const int hecha = ::mkdir(QFile::encodeName(absoluta).constData(), 0700);
    const int error = hecha == 0 ? 0 : errno;
    if ((hecha == 0 || error == EEXIST) && QFileInfo(absoluta).isDir())
        return true;
    if (porque)
        *porque = QString::fromLocal8Bit(std::strerror(hecha == 0 || error == EEXIST ? ENOTDIR : error));
    return false;
}

QByteArray textoArchivado(const QByteArray &archivo)
{
    // A typedstream: the class record "NSString" (or a subclass's chain that
    // ends in it), a few bytes of type codes ending in "+", then the length of
    // the UTF-8 bytes: one byte below 0x80, or 0x81 and two bytes, or 0x82
    // and four, little-endian.
    static const QByteArray kClase = QByteArrayLiteral("NSString");
    const qsizetype clase = archivo.indexOf(kClase);
    if (clase < 0)
        return {};
    const qsizetype desde = clase + kClase.size();
    const qsizetype mas = archivo.indexOf('+', desde);
    if (mas < 0 || mas - desde > 8)
        return {};
    const auto *p = reinterpret_cast<const unsigned char *>(archivo.constData());
    const qsizetype fin = archivo.size();
    qsizetype i = mas + 1;
    if (i >= fin)
        return {};
    quint64 largo = 0;
    if (p[i] < 0x80) {
        largo = p[i];
        i += 1;
    } else if (p[i] == 0x81 && i + 3 <= fin) {
        largo = quint64(p[i + 1]) | quint64(p[i + 2]) << 8;
        i += 3;
    } else if (p[i] == 0x82 && i + 5 <= fin) {
        largo = quint64(p[i + 1]) | quint64(p[i + 2]) << 8 | quint64(p[i + 3]) << 16 | quint64(p[i + 4]) << 24;
        i += 5;
    } else {
        return {};
    }
    // A length that ends the string where the archive ends the object (its
    // end marker, or the blob's end) is the string's: every byte of it is
    // the person's text, control characters included.
    constexpr unsigned char kFinDelObjeto = 0x86;
    if (largo <= quint64(fin - i)) {
        const qsizetype tras = i + qsizetype(largo);
        if (tras == fin || p[tras] == kFinDelObjeto)
            return archivo.mid(i, qsizetype(largo));
    }
    // Else the string ends where its length says, or earlier at the first
    // byte that is not text: a length that runs past the string (a damaged
    // or half-saved blob) would otherwise show the rest of the archive, its
    // markers and class names, as words. A character cut in the middle is
    // left out.
    const qsizetype hasta = largo > quint64(fin - i) ? fin : i + qsizetype(largo);
    qsizetype j = i;
    while (j < hasta) {
        const unsigned char c = p[j];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            ++j;
            continue;
        }
        const int siguen = c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : -1;
        if (siguen < 0 || hasta - j <= siguen)
            break;
        bool entero = true;
        for (int k = 1; k <= siguen && entero; ++k)
            entero = (p[j + k] & 0xc0) == 0x80;
        // Overlong forms, surrogates and what lies past U+10FFFF.
        const unsigned char d = p[j + 1];
        if (!entero || (c == 0xe0 && d < 0xa0) || (c == 0xed && d > 0x9f) || (c == 0xf0 && d < 0x90)
            || (c == 0xf4 && d > 0x8f))
            break;
        j += siguen + 1;
    }
    return archivo.mid(i, j - i);
}

}
