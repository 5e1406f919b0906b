/*
 * Builds one HTML page out of the WhatsApp, WhatsApp Business and Messages chat files, and returns
 * a sentence saying how many chats went in. `chatsDe` lists the files of a folder, `chatsEnPagina`
 * reads them and splits them into lines, and `escaparEn` puts their text on the page. Markup and
 * text gather in one buffer, which goes to the writer each time it fills. Nothing is returned when
 * there are no chat files, when `seguir` says to stop or when the writer cannot finish.
 */
#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "core/RutaSegura.h"
#include "core/Texto.h"

#include "core/Formato.h"
#include <QDir>
#include <QFile>

#include <algorithm>

// "Mis conversaciones.html": every chat file of "Mis datos" on one page that
// needs nothing from outside, follows the light or dark look and prints well.

namespace {

// The colours are variables, so the dark look only swaps their values. The text ends with `body`
// and `main` still open; `chatsEnPagina` closes both after the last chat.
const QString kCabeza = QStringLiteral(
    "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\">\n"
    "<title>Mis conversaciones</title>\n"
    "<style>\n"
    ":root{--fondo:#fff;--texto:#1a1a1a;--suave:#666;--mio:#dcf8c6;--suyo:#f1f0f0;--borde:#e3e3e3}\n"
    "@media (prefers-color-scheme: dark){:root:not([data-theme=\"light\"]){\n"
    "  --fondo:#1c1c1e;--texto:#f2f2f7;--suave:#98989d;--mio:#2b5136;--suyo:#2c2c2e;--borde:#3a3a3c}}\n"
    "body{margin:0;background:var(--fondo);color:var(--texto);\n"
    "     font:16px/1.5 -apple-system,system-ui,sans-serif}\n"
    "header{padding:22px 26px;border-bottom:1px solid var(--borde)}\n"
    "h1{margin:0;font-size:24px} h2{font-size:19px;margin:28px 0 6px}\n"
    ".chat{border:1px solid var(--borde);border-radius:12px;margin:14px 0;overflow:hidden}\n"
    ".chat>summary{padding:13px 18px;cursor:pointer;font-weight:600}\n"
    ".linea{padding:7px 18px}\n"
    ".burbuja{display:inline-block;padding:8px 12px;border-radius:14px;\n"
    "         background:var(--suyo);max-width:80%}\n"
    ".yo{text-align:right}.yo .burbuja{background:var(--mio)}\n"
    ".cuando{display:block;font-size:12px;color:var(--suave);margin-top:3px}\n"
    "main{padding:0 26px 40px;max-width:900px}\n"
    "@media print{.chat{break-inside:avoid}.chat>summary{display:none}}\n"
    "</style></head><body>\n"
    "<header><h1>Mis conversaciones</h1>\n"
    "<p style=\"color:var(--suave);margin:6px 0 0\">Sacadas de la copia de seguridad del iPhone.\n"
    "Para guardarlas en PDF: imprime la página (Ctrl+P) y elige «Guardar como PDF».</p></header><main>");

// Every text of the chats goes on the page as text, never as markup; a NUL
// (chat files of older extractions may hold one) is no character to show.
// Added straight to the page: the runs between those characters at once.
void escaparEn(QString &pagina, QStringView texto)
{
    // Start of the text not yet copied. For "a&b", the sign at index 1 copies "a", adds its entity
    // and moves `desde` to 2; the append after the loop adds "b".
    qsizetype desde = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        QLatin1String en;
        switch (texto[i].unicode()) {
        case u'&': en = QLatin1String("&amp;"); break;
        case u'<': en = QLatin1String("&lt;"); break;
        case u'>': en = QLatin1String("&gt;"); break;
        case u'"': en = QLatin1String("&quot;"); break;
        case u'\'': en = QLatin1String("&#39;"); break;
        // The break goes on to the copying below with `en` empty, which drops the NUL; a
        // `continue` would leave it in the run.
        case u'\0': break;
        default: continue;
        }
        pagina.append(texto.mid(desde, i - desde));
        pagina.append(en);
        desde = i + 1;
    }
    pagina.append(texto.mid(desde));
}

// The page is written as it is made, a piece of about this many characters
// at a time: the page of a million messages runs to hundreds of megabytes.
constexpr qsizetype kPieza = 256 * 1024;

QStringList chatsDe(const QString &carpeta)
{
    const QDir dir(carpeta);
    if (!dir.exists())
        return {};
    QStringList ficheros;
    // Hidden entries are asked for too, so a chat file whose name begins with a dot is not missed.
    // The extension is compared as written: "a.TXT" stays out.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (info.suffix() == QLatin1String("txt") && info.fileName().endsWith(QStringLiteral(".txt"))
            && RutaSegura::ficheroDentroDe(info.filePath(), carpeta))
            ficheros << info.filePath();
    CarpetaDatos::ordenarPorNombre(ficheros);
    return ficheros;
}

} // namespace

namespace Extraccion {

std::optional<QString> chatsEnPagina(const QString &datos)
{
    const QList<std::pair<QString, QStringList>> secciones = {
        {CarpetaDatos::kWhatsApp, chatsDe(CarpetaDatos::carpetaChatsWhatsApp(datos))},
        {CarpetaDatos::kWhatsAppBusiness, chatsDe(CarpetaDatos::carpetaChatsWhatsAppBusiness(datos))},
        {CarpetaDatos::kMensajes, chatsDe(CarpetaDatos::carpetaMensajes(datos))},
    };
    // Checked before the writer is made, so a run with no chat files ends without starting a page.
    if (std::all_of(secciones.cbegin(), secciones.cend(), [](const auto &s) { return s.second.isEmpty(); }))
        return std::nullopt;

    EscritorPublico escritor(datos + QLatin1Char('/') + CarpetaDatos::kPagina);
    QString pagina = kCabeza;
    // The room above `kPieza` lets the line that crosses the limit fit, as a rule, without the
    // buffer growing.
    pagina.reserve(kPieza + 64 * 1024);
    auto soltarSiLlena = [&] {
        if (pagina.size() >= kPieza) {
            escritor.escribir(QStringView(pagina));
            // Keeps the reserved memory for the next piece, where `clear()` would give it up.
            pagina.resize(0);
        }
    };
    qint64 chats = 0;
    for (const auto &[titulo, ficheros] : secciones) {
        if (ficheros.isEmpty())
            continue;
        pagina += QStringLiteral("<h2>") + titulo + QStringLiteral("</h2>");
        for (const QString &fichero : ficheros) {
            // Asked before each file, so a stop takes effect between two chats and leaves before
            // `terminar` is called.
            if (!seguir())
                return std::nullopt;
            // A pipe put there since the listing would hold the extraction forever.
            QFile f;
            if (!RutaSegura::abrirDentroDe(f, fichero, QFileInfo(fichero).absolutePath()))
                continue;
            const auto bytes = RutaSegura::leerEntero(f, CarpetaDatos::kTopeFichero);
            const auto contenido = bytes ? Texto::utf8Estricto(*bytes) : std::nullopt;
            // A file that cannot be read or is not strict UTF-8 is left out whole: the count and
            // the chat's opening markup come only after this.
            if (!contenido)
                continue;
            ++chats;
            pagina += QLatin1String("<details class=\"chat\" open><summary>");
            escaparEn(pagina, CarpetaDatos::nombreDeChat(fichero));
            pagina += QLatin1String("</summary>");
            // The lines are views into `contenido`, which must live through the loop; empty ones
            // give no bubble.
            for (const QStringView linea : QStringView(*contenido).tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const CarpetaDatos::LineaLeida leida = CarpetaDatos::leerLinea(linea);
                pagina += leida.mia ? QLatin1String("<div class=\"linea yo\"><span class=\"burbuja\">")
                                    : QLatin1String("<div class=\"linea \"><span class=\"burbuja\">");
                escaparEn(pagina, leida.texto);
                pagina += QLatin1String("<span class=\"cuando\">");
                escaparEn(pagina, leida.cuando);
                pagina += QLatin1String("</span></span></div>");
                // Tested after a whole line, so a very long message just makes a larger piece.
                soltarSiLlena();
            }
            pagina += QLatin1String("</details>");
        }
    }
    pagina += QLatin1String("</main></body></html>");
    // The last piece is written whatever its size, and before `terminar`, whose success decides
    // whether there is a sentence to return.
    escritor.escribir(QStringView(pagina));
    if (!escritor.terminar())
        return std::nullopt;
    // Counts the chats put on the page, not the files listed, so it may be 0 when none could be
    // read.
    return Formato::concuerda(chats, "Conversaciones: %n chat en una página (Mis conversaciones.html)",
                              "Conversaciones: %n chats en una página (Mis conversaciones.html)");
}

}
