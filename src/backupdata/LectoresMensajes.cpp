#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

// The conversations of a backup as chat files: SMS and iMessage from the
// Messages database, WhatsApp from its ChatStorage and its media folder.

namespace {

// Each chat key's lines in the order of the query, and how many.
struct Chat
{
    QString texto;
    qint64 mensajes = 0;
};

struct Chats
{
    QHash<QString, Chat> porClave;
    QStringList orden;   // keys in the order first met, for a stable output

    void anadir(const QString &clave, const QString &linea)
    {
        auto it = porClave.find(clave);
        if (it == porClave.end()) {
            it = porClave.insert(clave, {});
            orden << clave;
        } else {
            it->texto += QLatin1Char('\n');
        }
        it->texto += linea;
        ++it->mensajes;
    }

    // Writes one file per key into `carpeta`. Gives the messages and the keys
    // of the files that were written.
    std::pair<qint64, qint64> escribir(const QString &carpeta) const
    {
        qint64 mensajes = 0, claves = 0;
        for (const QString &clave : orden) {
            const Chat &c = porClave[clave];
            if (Extraccion::escribirPublico(c.texto, carpeta + QLatin1Char('/') + CarpetaDatos::ficheroDeChat(clave))) {
                mensajes += c.mensajes;
                ++claves;
            }
        }
        return {mensajes, claves};
    }
};

Chats leerChats(const BaseDeDatos &base, const QString &consulta, const QString &sinTexto)
{
    Chats chats;
    Extraccion::recorrerFilas(base, consulta, {}, [&](const Extraccion::Fila &f) {
        if (f.size() < 4)
            return false;
        const QString &clave = f.at(0);
        const QString &remitente = f.at(2) == QLatin1String("1") ? CarpetaDatos::kYo : clave;
        const QString &texto = f.at(3).isEmpty() ? sinTexto : f.at(3);
        chats.anadir(clave, CarpetaDatos::lineaDeChat(Extraccion::fechaApplePublica(f.at(1)), remitente, texto));
        return true;
    });
    return chats;
}

} // namespace

namespace Extraccion {

std::optional<QString> mensajes(const QString &desde, const QString &a)
{
    const auto ruta = buscarPublico(QStringLiteral("sms.db"), desde);
    if (!ruta)
        return std::nullopt;
    const BaseDeDatos base = abrirPublico(*ruta);
    if (!base)
        return std::nullopt;
    const Chats chats = leerChats(
        base,
        QStringLiteral("SELECT IFNULL(h.id,'Desconocido'), m.date, m.is_from_me, IFNULL(m.text,'') FROM message m "
                       "LEFT JOIN handle h ON h.ROWID = m.handle_id WHERE m.text IS NOT NULL AND m.text <> '' "
                       "ORDER BY h.id, m.date"),
        QString());
    const auto [filas, claves] = chats.escribir(CarpetaDatos::carpetaMensajes(a));
    if (claves == 0)
        return std::nullopt;
    return QStringLiteral("Mensajes: %1 en %2 conversaciones (carpeta Mensajes)").arg(filas).arg(claves);
}

std::optional<QString> whatsapp(const QString &desde, const QString &a)
{
    QStringList partes;
    if (const auto ruta = buscarPublico(QStringLiteral("ChatStorage.sqlite"), desde)) {
        if (const BaseDeDatos base = abrirPublico(*ruta)) {
            const Chats chats = leerChats(
                base,
                QStringLiteral("SELECT IFNULL(s.ZPARTNERNAME, s.ZCONTACTJID), m.ZMESSAGEDATE, m.ZISFROMME, "
                               "IFNULL(m.ZTEXT,'') FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION "
                               "ORDER BY s.ZPARTNERNAME, m.ZMESSAGEDATE"),
                QStringLiteral("(foto, audio o adjunto)"));
            const auto [filas, claves] = chats.escribir(CarpetaDatos::carpetaChatsWhatsApp(a));
            if (claves > 0)
                partes << QStringLiteral("WhatsApp: %1 mensajes en %2 chats").arg(filas).arg(claves);
        }
    }

    const QString medios = desde + QStringLiteral("/WhatsApp/Media");
    const QFileInfo infoMedios(medios);
    if (infoMedios.isDir() && !infoMedios.isSymLink()) {
        const QString copia = CarpetaDatos::carpetaFotosWhatsApp(a);
        QDir(copia).removeRecursively();
        copiarCarpeta(medios, copia);
        const qint64 cuantos = Tarea::contarFicheros(copia);
        if (cuantos > 0)
            partes << QStringLiteral("WhatsApp: %1 fotos, audios y vídeos").arg(cuantos);
    }
    if (partes.isEmpty())
        return std::nullopt;
    return partes.join(QLatin1Char('\n'));
}

}
