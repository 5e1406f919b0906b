#include "core/Modelo.h"

#include "core/CopiaTerminada.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"

#include "platform/Entorno.h"
#include "platform/Escritorio.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

int contarEntradas(const QString &carpeta)
{
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size();
}

// A UDID comes from the device list; it names a folder only when it is one.
bool udidValido(const QString &udid)
{
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+")));
    return forma.match(udid).hasMatch();
}

} // namespace

QString Modelo::nombreDeCarpeta(const QString &nombre)
{
    QString limpio;
    limpio.reserve(nombre.size());
    for (const QChar ch : nombre) {
        if (ch == QLatin1Char('/') || ch.category() == QChar::Other_Control)
            limpio += QLatin1Char('-');
        else
            limpio += ch;
    }
    // A leading dot would hide the folder, and "." or ".." would leave ~/Brezal.
    while (limpio.startsWith(QLatin1Char('.')))
        limpio.remove(0, 1);
    if (limpio.trimmed().isEmpty())
        return QStringLiteral("iPhone");
    return limpio;
}

QString Modelo::carpetaBase() const
{
    const QString raiz = Entorno::carpetaRaiz();
    if (c.seleccionado)
        return raiz + QLatin1Char('/') + nombreDeCarpeta(c.seleccionado->nombre);

    QStringList nombres = QDir(raiz).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    nombres.removeIf([](const QString &n) { return n.startsWith(QLatin1Char('.')); });
    std::sort(nombres.begin(), nombres.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    if (nombres.isEmpty())
        return raiz + QStringLiteral("/iPhone");
    return raiz + QLatin1Char('/') + nombres.first();
}

QString Modelo::claveCarpetaFotos() const
{
    return QStringLiteral("carpetaFotos-") + (c.seleccionado ? c.seleccionado->id : QStringLiteral("sin-iphone"));
}

QString Modelo::carpetaFotos() const
{
    const QString guardada = QSettings().value(claveCarpetaFotos()).toString();
    if (!guardada.isEmpty() && QFileInfo::exists(guardada))
        return guardada;
    return carpetaBase() + QStringLiteral("/Fotos");
}

bool Modelo::carpetaFotosEsLaDeSiempre() const
{
    return QSettings().value(claveCarpetaFotos()).toString().isEmpty();
}

void Modelo::ponerCarpetaFotos(const QString &ruta)
{
    if (ruta.isEmpty() || !QDir::isAbsolutePath(ruta))
        return;
    QSettings().setValue(claveCarpetaFotos(), QDir::cleanPath(ruta));
    Q_EMIT cambiado();
}

void Modelo::volverACarpetaPorDefecto()
{
    QSettings().remove(claveCarpetaFotos());
    Q_EMIT cambiado();
}

QString Modelo::carpetaFotosParaIA() const
{
    return elegirCarpetaParaIA(carpetaBase(), carpetaFotos());
}

QString Modelo::elegirCarpetaParaIA(const QString &base, const QString &fotos)
{
    const QString recuperadas = base + QStringLiteral("/Fotos recuperadas");
    return contarEntradas(recuperadas) > contarEntradas(fotos) ? recuperadas : fotos;
}

QString Modelo::carpetaCopias() const { return carpetaBase() + QStringLiteral("/Copias de seguridad"); }
QString Modelo::carpetaDatos() const { return carpetaBase() + QStringLiteral("/Mis datos"); }
QString Modelo::carpetaIconos() const { return carpetaBase() + QStringLiteral("/Iconos de apps"); }

QString Modelo::carpetaSalida() const
{
    const QString carpeta = carpetaBase() + QStringLiteral("/Informes");
    QDir().mkpath(carpeta);
    return carpeta;
}

bool Modelo::hayIconos() const
{
    // Asked from the apps page on the GUI thread: the first entry answers,
    // however many icons the folder holds.
    QDirIterator it(carpetaIconos(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return it.hasNext();
}

std::optional<QString> Modelo::udidDeLaCopia() const
{
    const QStringList nombres = QDir(carpetaCopias()).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &n : nombres) {
        if (n.size() > 20 && !n.startsWith(QLatin1Char('.')))
            return n;
    }
    return std::nullopt;
}

Modelo::UltimaCopia Modelo::leerUltimaCopia(const QString &copias, const std::optional<QString> &udid)
{
    UltimaCopia r;
    auto ilegible = [&r](const QString &carpeta, const std::optional<QString> &porQue) {
        if (porQue && !r.ilegible)
            r.ilegible = QStringLiteral("No he podido leer el estado de la copia de seguridad (%1): %2.")
                             .arg(QDir::toNativeSeparators(carpeta + QStringLiteral("/Status.plist")), *porQue);
    };
    // With an iPhone selected only its own backup counts: another phone's
    // backup in the same folder says nothing about this one.
    if (udid) {
        if (!udidValido(*udid))
            return r;
        std::optional<QString> porQue;
        r.fecha = CopiaTerminada::fecha(copias + QLatin1Char('/') + *udid, &porQue);
        ilegible(copias + QLatin1Char('/') + *udid, porQue);
        return r;
    }
    const QStringList nombres = QDir(copias).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &n : nombres) {
        std::optional<QString> porQue;
        const auto f = CopiaTerminada::fecha(copias + QLatin1Char('/') + n, &porQue);
        ilegible(copias + QLatin1Char('/') + n, porQue);
        if (f && (!r.fecha || *f > *r.fecha))
            r.fecha = f;
    }
    return r;
}

QString Modelo::claveDeLaCopia() const
{
    return carpetaCopias() + QLatin1Char('\n') + (c.seleccionado ? c.seleccionado->id : QString());
}

std::optional<QDateTime> Modelo::fechaDeLaUltimaCopia() const
{
    // What was read for another iPhone or folder says nothing of this one.
    if (c.ultimaCopia.leidaDe != claveDeLaCopia())
        return std::nullopt;
    return c.ultimaCopia.fecha;
}

std::optional<QString> Modelo::copiaIlegible() const
{
    if (c.ultimaCopia.leidaDe != claveDeLaCopia())
        return std::nullopt;
    return c.ultimaCopia.ilegible;
}

QThreadPool &Modelo::hilosDeCopias()
{
    // One thread of its own: a backup folder on a disk that does not answer
    // holds it, not a thread of the shared pool, and readings queue behind it
    // instead of piling up.
    static QThreadPool &pool = SegundoPlano::grupoPropio(1);
    return pool;
}

void Modelo::mirarCopias(std::function<void()> luego, bool deNuevo)
{
    if (luego)
        trasLeerCopias.append(std::move(luego));
    // One reading at a time. A request while one is on its way for the same
    // folder and iPhone waits for that one; only where the folder may have
    // changed since it began (a run of the task ended, a test wrote a
    // backup) is it read once more after it. A folder of another iPhone is
    // read after it anyway.
    if (copiasEnCurso) {
        if (deNuevo || copiasLeyendoDe != claveDeLaCopia())
            otraLecturaDeCopias = true;
        return;
    }
    copiasEnCurso = true;
    const QString copias = carpetaCopias();
    const std::optional<QString> udid = c.seleccionado ? std::optional(c.seleccionado->id) : std::nullopt;
    const QString clave = claveDeLaCopia();
    copiasLeyendoDe = clave;
    SegundoPlano::correr(
        &hilosDeCopias(), this,
        [copias, udid, clave] {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
            UltimaCopia l = leerUltimaCopia(copias, udid);
            l.leidaDe = clave;
            return l;
        },
        [this](UltimaCopia leida) {
            copiasEnCurso = false;
            copiasLeyendoDe.clear();
            if (leida.leidaDe == claveDeLaCopia())
                cambiar(c.ultimaCopia, std::move(leida));
            if (otraLecturaDeCopias || c.ultimaCopia.leidaDe != claveDeLaCopia()) {
                otraLecturaDeCopias = false;
                mirarCopias();
                return;
            }
            const auto luegos = std::exchange(trasLeerCopias, {});
            for (const auto &f : luegos)
                f();
        });
}

int Modelo::diasEntre(const QDateTime &desde, const QDateTime &hasta)
{
    if (hasta < desde)
        return -diasEntre(hasta, desde);
    int dias = int(desde.date().daysTo(hasta.date()));
    if (desde.addDays(dias) > hasta)
        --dias;
    return dias;
}

Modelo::EstadoCopia Modelo::estadoDeLaCopia() const
{
    EstadoCopia e;
    // What was read for another iPhone or folder says nothing of this one:
    // until this one's reading comes back, the backup is not known.
    if (c.ultimaCopia.leidaDe != claveDeLaCopia()) {
        e.sinSaber = kMirandoLaCopia;
        e.porLeer = true;
        return e;
    }
    if (c.ultimaCopia.fecha) {
        e.dias = diasEntre(c.ultimaCopia.fecha->toLocalTime(), Entorno::ahora().toLocalTime());
        return e;
    }
    e.sinSaber = c.ultimaCopia.ilegible;
    return e;
}

std::optional<int> Modelo::diasDesdeLaCopia() const
{
    return estadoDeLaCopia().dias;
}

std::optional<QString> Modelo::avisoCopia() const
{
    if (!c.seleccionado)
        return std::nullopt;
    const EstadoCopia copia = estadoDeLaCopia();
    // While the reading is on its way the strip stays away: a warning that
    // came and went on every plug-in would be noise, and "no backup" false.
    if (copia.porLeer)
        return std::nullopt;
    // A status that could not be read leaves the backup not known, not missing.
    if (copia.sinSaber)
        return copia.sinSaber;
    if (!copia.dias)
        return QStringLiteral("No tienes ninguna copia de seguridad de este iPhone. Si se pierde o se rompe, "
                              "pierdes mensajes, WhatsApp, contactos y notas.");
    if (*copia.dias >= 14)
        return QStringLiteral("La última copia de seguridad es de hace %1 días.").arg(*copia.dias);
    return std::nullopt;
}
