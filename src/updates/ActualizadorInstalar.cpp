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
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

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

// The new copy in the unpacked archive: the first entry, by name, whose
// extension is exactly "app", when it holds the two things an update swaps,
// bin/brezal and share/brezal.
QString copiaNueva(const QString &carpeta)
{
    const QFileInfoList entradas =
        QDir(carpeta).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entradas) {
        if (e.suffix() != QLatin1String("app"))
            continue;
        if (!esCarpeta(e.filePath()) || !esFichero(e.filePath() + QStringLiteral("/bin/brezal"))
            || !esCarpeta(e.filePath() + QStringLiteral("/share/brezal")))
            return {};
        return e.filePath();
    }
    return {};
}

} // namespace

struct Descarga
{
    // The attempt's own folder on disk: the download, then the unpacked copy.
    std::shared_ptr<CarpetaDeTrabajo> carpeta;
    QPointer<QNetworkReply> respuesta;
    QFile archivo;
    QCryptographicHash huella{QCryptographicHash::Sha256};
    Actualizador::Manifiesto manifiesto;
    bool escrituraFallida = false;
    bool demasiado = false;
};

Actualizador::Actualizador(QObject *padre)
    : QObject(padre),
      lanzador([](const QString &programa, const QStringList &argumentos) {
          return QProcess::startDetached(programa, argumentos);
      }),
      alSalir([] { QCoreApplication::quit(); })
{
}

Actualizador::~Actualizador() = default;

QString Actualizador::textoGuion()
{
    // The paths arrive as arguments, so no name can change what the script
    // does. Only what an update brings is swapped, the program and its
    // resources; everything else in the folder stays as it is. It removes
    // only what it made: the old parts it set aside, a failed copy of the new
    // ones, and the update's own folder.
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
BP="$P.bak.$$"
BR="$R.bak.$$"
terminar() {
  rm -rf -- "$DESCARGA"
  rm -f -- "$0"
  exec "$P"
}
if [ -e "$BP" ] || [ -e "$BR" ] || ! mv -T -- "$P" "$BP" 2>/dev/null; then
  # No se pudo apartar la copia instalada: se queda como estaba
  terminar
fi
if ! mv -T -- "$R" "$BR" 2>/dev/null; then
  mv -T -- "$BP" "$P"
  terminar
fi
if cp -a -- "$NUEVA/bin/brezal" "$P" && cp -a -- "$NUEVA/share/brezal" "$R" && [ -f "$P" ] && [ -x "$P" ] && [ -d "$R" ]; then
  rm -rf -- "$BP" "$BR"
else
  # Falló la copia: restaurar la versión anterior para no romper nada
  rm -rf -- "$P" "$R"
  mv -T -- "$BP" "$P"
  mv -T -- "$BR" "$R"
fi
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
        fallo(kNoInstala);
        return;
    }
    QNetworkRequest peticion(direccion);
    peticion.setTransferTimeout(kPlazoSilencioMs);
    QNetworkReply *respuesta = Red::gestor().get(peticion);
    descarga->respuesta = respuesta;
    // Written and hashed as it arrives: the archive is never whole in memory.
    // No release of a program and its resources comes near the bound; a
    // larger download is not ours, and is stopped before it fills the disk.
    connect(respuesta, &QNetworkReply::readyRead, this, [this, respuesta] {
        if (!descarga || descarga->respuesta != respuesta)
            return;
        const QByteArray trozo = respuesta->readAll();
        if (descarga->archivo.size() + trozo.size() > maximoDescarga) {
            descarga->demasiado = true;
            respuesta->abort();
            return;
        }
        descarga->huella.addData(trozo);
        if (descarga->archivo.write(trozo) != trozo.size()) {
            descarga->escrituraFallida = true;
            respuesta->abort();
        }
    });
    connect(respuesta, &QNetworkReply::downloadProgress, this, [this, respuesta](qint64 recibido, qint64 total) {
        if (!descarga || descarga->respuesta != respuesta)
            return;
        if (total > maximoDescarga) {
            descarga->demasiado = true;
            respuesta->abort();
        } else if (total > 0) {
            ponerProgreso(double(recibido) / double(total));
        }
    });
    connect(respuesta, &QNetworkReply::finished, this, &Actualizador::alTerminarDescarga);
}

void Actualizador::alTerminarDescarga()
{
    if (!descarga || !descarga->respuesta)
        return;
    QNetworkReply *respuesta = descarga->respuesta;
    respuesta->deleteLater();
    const QByteArray resto = descarga->demasiado ? QByteArray() : respuesta->readAll();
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
        terminarCon(kNoValido);
        return;
    }
    if (descarga->escrituraFallida) {
        terminarCon(kNoInstala);
        return;
    }
    if (esDeConexion(respuesta->error())
        || !respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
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
        fallo(kNoInstala);
        return;
    }
    descarga.reset();
    const QString destino = carpeta + QStringLiteral("/contenido");
    SegundoPlano::correr(
        this,
        [zip, destino] {
            if (!QDir().mkdir(destino))
                return Desempaquetar::Resultado::fallo;
            return Desempaquetar::zip(zip, destino);
        },
        [this, trabajo, destino](Desempaquetar::Resultado r) {
            const QString nueva = r == Desempaquetar::Resultado::bien ? copiaNueva(destino) : QString();
            if (nueva.isEmpty()) {
                trabajo->borrar();
                fallo(r == Desempaquetar::Resultado::fallo ? kNoInstala : kNoValido);
                return;
            }
            campos.fase = QStringLiteral("Instalando");
            campos.progreso = 1;
            Q_EMIT cambiado();
            reemplazarYReiniciar(nueva, trabajo);
        });
}

void Actualizador::reemplazarYReiniciar(const QString &nuevaApp, const std::shared_ptr<CarpetaDeTrabajo> &trabajo)
{
    const QString carpetaUpdate = trabajo->ruta();
    const QString guion =
        Entorno::temporalPrivado() + QStringLiteral("/bz-update-") + uuidMayusculas() + QStringLiteral(".sh");
    QSaveFile f(guion);
    const bool escrito = f.open(QIODevice::WriteOnly) && f.write(textoGuion().toUtf8()) >= 0 && f.commit();
    const QStringList argumentos{guion, QString::number(QCoreApplication::applicationPid()),
                                 Entorno::carpetaInstalada(), nuevaApp, carpetaUpdate};
    if (!escrito || !lanzador(QStringLiteral("/bin/sh"), argumentos)) {
        // Nothing will swap the copies: we stay open and say so.
        QFile::remove(guion);
        trabajo->borrar();
        fallo(kNoInstala);
        return;
    }
    // From here the script removes the folder once the copies are swapped.
    trabajo->soltar();
    alSalir();
}
