#include "updates/Actualizador.h"

#include "core/Red.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"
#include "updates/Desempaquetar.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUuid>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

const QString kSinDescarga = QStringLiteral("No pude descargar la actualización. Revisa tu conexión.");
const QString kNoInstala = QStringLiteral("No pude instalar la actualización.");
const QString kNoOficial =
    QStringLiteral("La descarga no coincide con la versión oficial (archivo dañado o manipulado). No la he instalado.");
const QString kNoValido = QStringLiteral("El paquete de actualización no es válido.");
const QString kEnlaceMalo = QStringLiteral("El enlace de descarga no es válido.");
// A download that sends nothing for this long has stalled.
constexpr int kPlazoSilencioMs = 60000;

QString uuidMayusculas()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool escribible(const QString &ruta)
{
    return ::access(QFile::encodeName(ruta).constData(), W_OK) == 0;
}

// Errors of the connection itself; an answer with an HTTP status (a 404 page,
// say) did arrive, and the checksum decides about it.
bool esDeConexion(QNetworkReply::NetworkError e)
{
    return e != QNetworkReply::NoError && (e < QNetworkReply::ContentAccessDenied || e == QNetworkReply::UnknownNetworkError);
}

// A regular file or folder itself, never a link to one.
bool esFichero(const QString &ruta)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool esCarpeta(const QString &ruta)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why an attempt stopped, said after the failure's own sentence so that the
// person (or whoever publishes the update) knows what to mend.
QString conMotivo(const QString &fallo, const QString &motivo)
{
    return fallo + QLatin1Char(' ') + motivo;
}

const QString kQueLleva = QStringLiteral(
    "Una actualización es un zip con una carpeta cuyo nombre acaba en «.app» y que lleva dentro el programa, "
    "bin/brezal, y sus recursos, share/brezal.");

QString porQueNoSeDesempaqueta(Desempaquetar::Resultado r)
{
    switch (r) {
    case Desempaquetar::Resultado::bien:
        break;
    case Desempaquetar::Resultado::fuera:
        return conMotivo(kNoValido, QStringLiteral("Trae algo que, al desempaquetarlo, quedaría fuera de su carpeta."));
    case Desempaquetar::Resultado::noEsFichero:
        return conMotivo(kNoValido, QStringLiteral("Trae algo que no es un archivo, una carpeta ni un enlace."));
    case Desempaquetar::Resultado::nombreNoUtf8:
        return conMotivo(kNoValido, QStringLiteral("Trae un archivo con un nombre que no está escrito en UTF-8."));
    case Desempaquetar::Resultado::demasiado:
        return conMotivo(kNoValido, QStringLiteral("Desempaquetado ocuparía mucho más de lo que pesa."));
    case Desempaquetar::Resultado::noEsZip:
        return conMotivo(kNoInstala, QStringLiteral("Lo que he descargado no es un zip que pueda abrir, o está dañado."));
    case Desempaquetar::Resultado::disco:
        return conMotivo(kNoInstala, QStringLiteral("No he podido escribirla en el disco; mira si queda sitio."));
    case Desempaquetar::Resultado::sinBiblioteca:
        return conMotivo(kNoInstala, QStringLiteral("Falta libarchive, con la que se desempaqueta: instala el paquete "
                                                    "libarchive13."));
    }
    return {};
}

// The new copy in the unpacked archive: the first entry, by name, whose
// extension is exactly "app", when it holds the two things an update swaps,
// bin/brezal and share/brezal, and share/brezal's links stay inside it (it is
// copied on its own, away from the rest of the archive). Else why not.
struct CopiaNueva
{
    QString ruta;
    QString porQueNo;
};

CopiaNueva copiaNueva(const QString &carpeta)
{
    const QFileInfoList entradas =
        QDir(carpeta).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entradas) {
        if (e.suffix() != QLatin1String("app"))
            continue;
        QString falta;
        if (!esCarpeta(e.filePath()))
            falta = QStringLiteral("Lo primero que trae con un nombre acabado en «.app» no es una carpeta.");
        else if (!esFichero(e.filePath() + QStringLiteral("/bin/brezal")))
            falta = QStringLiteral("A su carpeta «.app» le falta el programa, bin/brezal.");
        else if (!esCarpeta(e.filePath() + QStringLiteral("/share/brezal")))
            falta = QStringLiteral("A su carpeta «.app» le faltan los recursos, la carpeta share/brezal.");
        else if (!Desempaquetar::enlacesDentro(e.filePath() + QStringLiteral("/share/brezal")))
            falta = QStringLiteral("Un enlace de su carpeta share/brezal lleva fuera de ella.");
        if (!falta.isEmpty())
            return {{}, conMotivo(kNoValido, falta + QLatin1Char(' ') + kQueLleva)};
        return {e.filePath(), {}};
    }
    return {{}, conMotivo(kNoValido, QStringLiteral("No trae ninguna carpeta cuyo nombre acabe en «.app». ") + kQueLleva)};
}

} // namespace

struct Descarga
{
    // The attempt's own folder on disk: the download, then the unpacked copy.
    std::shared_ptr<CarpetaDeTrabajo> carpeta;
    QPointer<RespuestaDeRed> respuesta;
    QFile archivo;
    QCryptographicHash huella{QCryptographicHash::Sha256};
    Actualizador::Manifiesto manifiesto;
    bool escrituraFallida = false;
    bool demasiado = false;
};

Actualizador::Actualizador(QObject *padre)
    : QObject(padre),
      lanzador(&Actualizador::lanzarDesligado),
      alSalir([] { QCoreApplication::quit(); })
{
}

Actualizador::~Actualizador() = default;

QString Actualizador::textoGuion()
{
    // The paths arrive as arguments, so no name can change what the script
    // does. Only what an update brings is swapped, the program and its
    // resources; everything else in the folder stays as it is. The new parts
    // are copied whole beside the old ones first; then each is swapped by a
    // rename, so that a script killed at any moment leaves either version
    // there, or a swap between two renames that repararInstalacion() (run at
    // every start) finishes or undoes. It removes only what it made and the
    // update's folder, which it holds (descriptor 9, handed over by Brezal)
    // until it is gone, so that no cleaning takes it from under the copy.
    return QStringLiteral(R"(#!/bin/sh
# Esperar a que la app en marcha se cierre del todo
PID=$1
APP=$2
NUEVA=$3
DESCARGA=$4
i=0
while kill -0 "$PID" 2>/dev/null; do sleep 0.3; i=$((i+1)); [ $i -gt 100 ] && break; done
sleep 0.4
P="$APP/bin/brezal"
R="$APP/share/brezal"
terminar() {
  rm -rf -- "$DESCARGA"
  exec 8<&- 9<&-
  exec "$P"
}
# Un cambio a la vez: Brezal no arregla la carpeta mientras alguien la tiene
command exec 8<"$APP" && flock 8 || terminar
# Un cambio cortado que nadie ha arreglado aún: se queda para Brezal
[ -e "$R.old" ] && terminar
rm -rf -- "$P.new" "$R.new"
if cp -a -- "$NUEVA/bin/brezal" "$P.new" && cp -a -- "$NUEVA/share/brezal" "$R.new" && [ -f "$P.new" ] && [ -x "$P.new" ] && [ -d "$R.new" ] && mv -T -- "$R" "$R.old"; then
  if mv -T -- "$R.new" "$R" && mv -T -- "$P.new" "$P"; then
    rm -rf -- "$R.old"
  else
    # Falló el cambio: vuelven los recursos anteriores, con su programa
    [ -e "$R" ] && mv -T -- "$R" "$R.new"
    mv -T -- "$R.old" "$R"
  fi
fi
rm -rf -- "$P.new" "$R.new"
terminar)");
}

QString Actualizador::marcaCarpetaPropia()
{
    return QStringLiteral(".brezal-carpeta-propia");
}

QString Actualizador::textoSinCarpetaPropia()
{
    return QStringLiteral("Esta copia de Brezal no está en una carpeta solo suya: actualízala con el gestor de "
                          "paquetes del sistema o como la instalaste.");
}

bool Actualizador::sePuedeInstalar()
{
    // Only a folder that Brezal's own install marked as Brezal's: in a shared
    // prefix (~/.local, /usr/local) the same bin/ and share/ hold other
    // programs, and whoever installed there updates it.
    const QString app = Entorno::carpetaInstalada();
    return esFichero(app + QLatin1Char('/') + marcaCarpetaPropia())
           && esFichero(app + QStringLiteral("/bin/brezal")) && esCarpeta(app + QStringLiteral("/share/brezal"))
           && escribible(app + QStringLiteral("/bin")) && escribible(app + QStringLiteral("/share"));
}

void Actualizador::ponerProgreso(double p)
{
    campos.progreso = std::clamp(p, 0.0, 1.0);
    Q_EMIT cambiado();
}

void Actualizador::fallo(const QString &mensaje)
{
    campos.descargando = false;
    campos.fase.clear();
    campos.avisoDescarga = mensaje;
    Q_EMIT cambiado();
}

void Actualizador::instalar(const Manifiesto &m)
{
    const QUrl direccion(m.url, QUrl::StrictMode);
    // The archive replaces this program: it only travels encrypted.
    if (!direccion.isValid() || direccion.isRelative() || !Red::direccionSegura(direccion)) {
        campos.avisoDescarga = kEnlaceMalo;
        Q_EMIT cambiado();
        return;
    }
    if (!sePuedeInstalar()) {
        campos.avisoDescarga = textoSinCarpetaPropia();
        Q_EMIT cambiado();
        return;
    }
    if (descarga)
        return;

    campos.descargando = true;
    campos.progreso = 0;
    campos.avisoDescarga.reset();
    campos.fase = QStringLiteral("Descargando");
    Q_EMIT cambiado();

    descarga = std::make_unique<Descarga>();
    descarga->manifiesto = m;
    descarga->carpeta = std::make_shared<CarpetaDeTrabajo>(QStringLiteral("bz-update"));
    descarga->archivo.setFileName(descarga->carpeta->ruta() + QStringLiteral("/descarga.zip"));
    if (!descarga->carpeta->valida() || !descarga->archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        descarga.reset();
        fallo(porQueNoSeDesempaqueta(Desempaquetar::Resultado::disco));
        return;
    }
    Red::Peticion peticion;
    peticion.direccion = direccion;
    peticion.plazoMs = kPlazoSilencioMs;
    RespuestaDeRed *respuesta = Red::enviar(peticion);
    descarga->respuesta = respuesta;
    // Written and hashed as it arrives: the archive is never whole in memory.
    // No release of a program and its resources comes near the bound; a
    // larger download is not ours, and is stopped before it fills the disk.
    connect(respuesta, &RespuestaDeRed::datos, this, [this, respuesta] {
        if (!descarga || descarga->respuesta != respuesta)
            return;
        const QByteArray trozo = respuesta->leerTodo();
        if (descarga->archivo.size() + trozo.size() > maximoDescarga) {
            descarga->demasiado = true;
            respuesta->abortar();
            return;
        }
        descarga->huella.addData(trozo);
        if (descarga->archivo.write(trozo) != trozo.size()) {
            descarga->escrituraFallida = true;
            respuesta->abortar();
        }
    });
    connect(respuesta, &RespuestaDeRed::progreso, this, [this, respuesta](qint64 recibido, qint64 total) {
        if (!descarga || descarga->respuesta != respuesta)
            return;
        if (total > maximoDescarga) {
            descarga->demasiado = true;
            respuesta->abortar();
        } else if (total > 0) {
            ponerProgreso(double(recibido) / double(total));
        }
    });
    connect(respuesta, &RespuestaDeRed::terminada, this, &Actualizador::alTerminarDescarga);
}

void Actualizador::alTerminarDescarga()
{
    if (!descarga || !descarga->respuesta)
        return;
    RespuestaDeRed *respuesta = descarga->respuesta;
    respuesta->deleteLater();
    const QByteArray resto = descarga->demasiado ? QByteArray() : respuesta->leerTodo();
    if (descarga->archivo.size() + resto.size() > maximoDescarga)
        descarga->demasiado = true;
    else
        descarga->huella.addData(resto);
    if (!descarga->demasiado && descarga->archivo.write(resto) != resto.size())
        descarga->escrituraFallida = true;
    descarga->archivo.close();

    auto terminarCon = [this](const QString &mensaje) {
        descarga->archivo.remove();
        descarga.reset();   // and its folder with it
        fallo(mensaje);
    };
    if (descarga->demasiado) {
        terminarCon(conMotivo(kNoValido, QStringLiteral("Pesa más de lo que puede pesar una versión de Brezal.")));
        return;
    }
    if (descarga->escrituraFallida) {
        terminarCon(porQueNoSeDesempaqueta(Desempaquetar::Resultado::disco));
        return;
    }
    if (esDeConexion(respuesta->error()) || !respuesta->codigoHttp()) {
        terminarCon(kSinDescarga);
        return;
    }

    campos.fase = QStringLiteral("Verificando");
    Q_EMIT cambiado();
    const QString digest = QString::fromLatin1(descarga->huella.result().toHex());
    const QString esperado = descarga->manifiesto.sha256;
    if (esperado.isEmpty() || esperado.toLower() != digest) {
        terminarCon(kNoOficial);
        return;
    }
    verificarYDesempaquetar();
}

void Actualizador::verificarYDesempaquetar()
{
    const std::shared_ptr<CarpetaDeTrabajo> trabajo = descarga->carpeta;
    const QString carpeta = trabajo->ruta();
    const QString zip = carpeta + QStringLiteral("/update.zip");
    if (!descarga->archivo.rename(zip)) {
        descarga.reset();
        fallo(porQueNoSeDesempaqueta(Desempaquetar::Resultado::disco));
        return;
    }
    descarga.reset();
    const QString destino = carpeta + QStringLiteral("/contenido");
    SegundoPlano::correr(
        this,
        [zip, destino] {
            if (!QDir().mkdir(destino))
                return CopiaNueva{{}, porQueNoSeDesempaqueta(Desempaquetar::Resultado::disco)};
            const Desempaquetar::Resultado r = Desempaquetar::zip(zip, destino);
            return r == Desempaquetar::Resultado::bien ? copiaNueva(destino) : CopiaNueva{{}, porQueNoSeDesempaqueta(r)};
        },
        [this, trabajo](const CopiaNueva &nueva) {
            if (nueva.ruta.isEmpty()) {
                trabajo->borrar();
                fallo(nueva.porQueNo);
                return;
            }
            pedirPermisoEInstalar(nueva.ruta, trabajo);
        });
}

void Actualizador::pedirPermisoEInstalar(const QString &nuevaApp, const std::shared_ptr<CarpetaDeTrabajo> &trabajo)
{
    campos.progreso = 1;
    auto instalar = [this, nuevaApp, trabajo] {
        campos.fase = kInstalando;
        Q_EMIT cambiado();
        reemplazarYReiniciar(nuevaApp, trabajo);
    };
    if (!permisoParaSalir) {
        instalar();
        return;
    }
    // Ready, but nothing is installed while the question may be open: an
    // answer given at once goes straight on to "Instalando".
    campos.fase = kEsperando;
    Q_EMIT cambiado();
    QPointer<Actualizador> yo(this);
    permisoParaSalir([yo, instalar, trabajo](std::optional<QString> porQueNo) {
        if (!yo)
            return;
        if (porQueNo) {
            trabajo->borrar();
            yo->fallo(*porQueNo);
            return;
        }
        instalar();
    });
}

void Actualizador::reemplazarYReiniciar(const QString &nuevaApp, const std::shared_ptr<CarpetaDeTrabajo> &trabajo)
{
    // The script lives in the update's folder: whatever removes a folder left
    // by a killed script takes the script with it.
    const QString carpetaUpdate = trabajo->ruta();
    const QString guion = carpetaUpdate + QStringLiteral("/bz-update-") + uuidMayusculas() + QStringLiteral(".sh");
    QSaveFile f(guion);
    const bool escrito = f.open(QIODevice::WriteOnly) && f.write(textoGuion().toUtf8()) >= 0 && f.commit();
    const QStringList argumentos{guion, QString::number(QCoreApplication::applicationPid()),
                                 Entorno::carpetaInstalada(), nuevaApp, carpetaUpdate};
    if (!escrito || !lanzador(QStringLiteral("/bin/sh"), argumentos, trabajo->descriptorDelCerrojo())) {
        // Nothing will swap the copies: we stay open and say so.
        trabajo->borrar();
        fallo(conMotivo(kNoInstala, escrito ? QStringLiteral("No he podido poner en marcha el paso que la instala.")
                                            : QStringLiteral("No he podido escribir el paso que la instala; mira si "
                                                             "queda sitio en el disco.")));
        return;
    }
    // From here the script holds the folder, and removes it once the copies
    // are swapped.
    trabajo->soltar();
    alSalir();
}

bool Actualizador::lanzarDesligado(const QString &programa, const QStringList &argumentos, int heredado)
{
    std::vector<QByteArray> textos{QFile::encodeName(programa)};
    for (const QString &a : argumentos)
        textos.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &t : textos)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acciones;
    posix_spawnattr_t atributos;
    posix_spawn_file_actions_init(&acciones);
    posix_spawnattr_init(&atributos);
    // A copy of the open folder, without close-on-exec: the lock goes with it.
    if (heredado >= 0)
        posix_spawn_file_actions_adddup2(&acciones, heredado, 9);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    // Its own session: nothing that ends our children, or our process group,
    // when we quit reaches the script that has to outlive us.
    sigset_t ninguna, porDefecto;
    sigemptyset(&ninguna);
    sigemptyset(&porDefecto);
    sigaddset(&porDefecto, SIGPIPE);
    sigaddset(&porDefecto, SIGCHLD);
    posix_spawnattr_setsigmask(&atributos, &ninguna);
    posix_spawnattr_setsigdefault(&atributos, &porDefecto);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, argv.front(), &acciones, &atributos, argv.data(), environ);
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    return r == 0;
}

namespace {

bool existe(const QString &ruta)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0;
}

bool renombrar(const QString &de, const QString &a)
{
    return ::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) == 0;
}

// A file, a link or a whole folder, never following a link.
void quitar(const QString &ruta)
{
    if (esCarpeta(ruta))
        QDir(ruta).removeRecursively();
    else
        QFile::remove(ruta);
}

bool procesoVivo(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// "<part>.bak.<pid>" set aside by the install script of earlier versions,
// whose process is gone: by that pid.
QHash<qint64, QString> apartadasAntes(const QString &parte)
{
    QHash<qint64, QString> por;
    const QFileInfo info(parte);
    const QString prefijo = info.fileName() + QStringLiteral(".bak.");
    const QStringList nombres =
        QDir(info.path()).entryList({prefijo + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &n : nombres) {
        bool numero = false;
        const qint64 pid = n.mid(prefijo.size()).toLongLong(&numero);
        if (numero && !procesoVivo(pid))
            por.insert(pid, info.path() + QLatin1Char('/') + n);
    }
    return por;
}

} // namespace

void Actualizador::repararInstalacion()
{
    // Earlier versions wrote the script beside the update's folder, not in
    // it; one that was killed left it there. A shell that still runs one
    // reads it from its open file, unharmed.
    const QDir privado(Entorno::temporalPrivado());
    for (const QString &guion : privado.entryList({QStringLiteral("bz-update-*.sh")}, QDir::Files | QDir::Hidden))
        QFile::remove(privado.filePath(guion));

    const QString app = Entorno::carpetaInstalada();
    if (!esFichero(app + QLatin1Char('/') + marcaCarpetaPropia()))
        return;
    const int fd = ::open(QFile::encodeName(app).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A script holds it while it changes the folder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    const QString p = app + QStringLiteral("/bin/brezal");
    const QString r = app + QStringLiteral("/share/brezal");

    // The script sets the old resources aside as "share/brezal.old" only once
    // both new parts lie whole beside the old ones: with the resources not
    // back in place it is undone, with them in place the program follows.
    if (existe(r + QStringLiteral(".old"))) {
        if (!existe(r))
            renombrar(r + QStringLiteral(".old"), r);
        else if (existe(p + QStringLiteral(".new")))
            renombrar(p + QStringLiteral(".new"), p);
    }

    // Scripts of earlier versions set both parts aside, then copied the new
    // ones in their place, and removed the program set aside first: with both
    // still aside the copy may be half made, and the old version comes back.
    const QHash<qint64, QString> programas = apartadasAntes(p);
    const QHash<qint64, QString> recursos = apartadasAntes(r);
    for (auto it = programas.cbegin(); it != programas.cend(); ++it) {
        const bool ambas = recursos.contains(it.key());
        if (!existe(p) || ambas)
            renombrar(it.value(), p);
        if (ambas) {
            quitar(r);
            renombrar(recursos.value(it.key()), r);
        }
    }
    for (auto it = recursos.cbegin(); it != recursos.cend(); ++it) {
        if (!existe(r))
            renombrar(it.value(), r);
    }

    for (const QString &resto : {p + QStringLiteral(".new"), r + QStringLiteral(".new"), r + QStringLiteral(".old")})
        quitar(resto);
    for (const QHash<qint64, QString> *apartadas : {&programas, &recursos})
        for (const QString &a : *apartadas)
            quitar(a);
    ::close(fd);
}
