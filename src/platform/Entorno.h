#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Every place where the application meets the machine it runs on: the home
// folder, the resources folder, the data folder, the private temporary folder,
// the pipx interpreter and the clock. Production code reads the real thing;
// tests point each one elsewhere before first use.
class Entorno
{
public:
    static QString home();
    static QString recursos();          // <executable's folder>/../share/brezal
    static QString datosUsuario();      // XDG_DATA_HOME (~/.local/share)
    static QString temporalPrivado();   // 0700, under the XDG runtime or cache folder
    // Work that grows with the person's data (an unpacked backup, database
    // copies, downloads) goes on disk: the runtime folder is a small tmpfs.
    static QString temporalEnDisco();   // 0700, $XDG_CACHE_HOME/brezal/trabajo
    // What the application keeps to spare itself work at a later start, never
    // anything of the person's that is not elsewhere: lost, it is redone.
    static QString cache();             // 0700, $XDG_CACHE_HOME/brezal
    static QString temporalSistema();   // QDir::tempPath(), canonical
    // pipx's venvs folder that holds the pymobiledevice3 interpreter (where a
    // pipx install would put it when none does), and that interpreter.
    static QString venvsPipx();
    static QString pythonPipx();        // empty when not installed
    static QDateTime ahora();
    // Folders the outside tools are looked for in, when a test replaces the real list.
    static QStringList rutasBusquedaFijadas();
    // The kernel's process list (/proc), one folder per running process.
    static QString procesos();

    static QString carpetaRaiz();       // ~/Brezal
    // Creates the folder with whatever is missing above it and makes it the
    // person's alone (0700). A link or another user's folder is left as it
    // is and gives false.
    static bool crearPrivada(const QString &ruta);
    // The running executable, and the installed copy that holds it: the
    // folder with bin/brezal and share/brezal (the executable's ../).
    static QString ejecutable();
    static QString carpetaInstalada();
    // A folder whose file system is taken to name files as FAT does (it
    // folds letter case and refuses FAT's characters), whatever it does:
    // where tests stand in for a FAT disk. None by default.
    static QString comoFat();

    static void ponerHome(const QString &ruta);
    static void ponerRecursos(const QString &ruta);
    static void ponerDatosUsuario(const QString &ruta);
    static void ponerTemporalPrivado(const QString &ruta);
    static void ponerTemporalEnDisco(const QString &ruta);
    static void ponerCache(const QString &ruta);
    static void ponerRutasBusqueda(const QStringList &rutas);
    static void ponerProcesos(const QString &ruta);
    static void ponerEjecutable(const QString &ruta);
    static void ponerComoFat(const QString &ruta);
    static void ponerReloj(std::function<QDateTime()> reloj);
    static void restablecer();
};
