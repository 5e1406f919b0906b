#pragma once

#include <QString>
#include <QThreadPool>
#include <QtDebug>
#include <QtGlobal>

// The parts of the program that need large libraries (face and text
// recognition, the desktop address book, Qt Multimedia) live in modules of
// their own, in share/brezal/modulos beside bin/, and are loaded the first
// time they are used: the window then starts without loading those
// libraries at all.
namespace Modulos {

// Where the running program's modules are (the build tree has the same
// layout as an install).
QString carpeta();

// The function `funcion` of module `nombre` ("vision", "agenda", "medios"), the module
// loaded on the first call and kept for the rest of the run; null, with the
// loader's reason in `error`, when it cannot be loaded. Safe from any thread.
QFunctionPointer funcion(const QString &nombre, const char *funcion, QString *error = nullptr);

// One thread of its own where modules are loaded ahead of their first use
// (the media module before a preview's player, the network module before
// the first request), off the window's thread. Each job lowers itself below
// the window with SegundoPlano::DeFondo at kNiceEsperado: the person waits
// for what needs the module, so not at the background's 19.
QThreadPool &cargador();

// Whether module `nombre` is loaded now: funcion() then finds it at once.
// False while another thread is still loading it. Safe from any thread.
bool cargado(const QString &nombre);

// Lets the pages of the shared libraries that came since module `nombre` was
// first loaded go (Memoria::soltarPaginasDeBibliotecas): once the last user
// of what it does has gone. They come back on the next use. What came with
// a module first loaded since then stays: that module's own release lets it
// go. Returns the kilobytes let go.
qint64 soltarPaginas(const QString &nombre);

// The table of functions that module `nombre` hands back from its entry
// point `entrada`; null, with the loader's reason in the log, when it cannot
// be loaded.
template <typename Tabla>
const Tabla *tabla(const QString &nombre, const char *entrada)
{
    QString error;
    auto f = reinterpret_cast<const Tabla *(*)()>(funcion(nombre, entrada, &error));
    if (!f) {
        qWarning("Sin el módulo «%s»: %s", qPrintable(nombre), qPrintable(error));
        return nullptr;
    }
    return f();
}

// The function `funcion` of the system's library `biblioteca` (as the loader
// names it: "heif" with `version` 1 is libheif.so.1), loaded on the first
// call, where the loader would have found it had the program been linked
// with it, and kept for the rest of the run; null, with the loader's reason
// in `error`, when it cannot be loaded. For libraries (and the ones they
// pull in) that only a feature used later needs. Safe from any thread.
QFunctionPointer delSistema(const QString &biblioteca, int version, const char *funcion, QString *error = nullptr);

}
