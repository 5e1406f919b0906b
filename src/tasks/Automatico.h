#pragma once

#include <QString>

#include <optional>

// The weekly automatic backup, which works whether or not the application
// runs: a bash script in the data folder and a systemd user timer that starts
// it every few hours. The script backs up one iPhone into one folder when the
// iPhone answers and its last backup is a week old, keeps its own log and
// shows a desktop notification. The application writes the files, enables and
// disables the timer, and never runs the script nor reads its log.
//
// `activar`, `desactivar` and `conmutar` wait for systemctl (15 s at most per
// call) and touch no shared state, so they may run on a worker thread.
namespace Automatico {

inline const QString etiqueta = QStringLiteral("es.tordo.zurano.copia");
constexpr int diasEntreCopias = 7;

QString carpetaTrabajo();        // <data folder>/Brezal
QString rutaGuion();             // copia-automatica.sh in the work folder
QString rutaRegistro();          // copias.log in the work folder, written by the script only
QString carpetaUnidades();       // ~/.config/systemd/user
QString rutaServicio();
QString rutaTemporizador();

// On exactly when the timer's unit file exists.
bool activa();

// Writes the script and the two unit files and enables the timer. None on
// success, else the Spanish sentence to show. What was written before a
// failure stays: the switch undoes it with `desactivar`.
std::optional<QString> activar(const QString &udid, const QString &destino, int cadaHoras = 3);

// Disables the timer and removes the unit files; the script and its log stay.
void desactivar();

// What moving the weekly switch leads to: where the switch ends up and the
// notice to show, if any. Turning it on without an iPhone, or failing to turn
// it on, puts it back off and removes whatever was registered.
struct Cambio
{
    bool encendido = false;
    std::optional<QString> aviso;
};
Cambio conmutar(bool encender, const std::optional<QString> &udid, const QString &destino);

// The line under the switch: "Última copia: hoy" or "Última copia: hace N días";
// none without any backup.
std::optional<QString> lineaUltimaCopia(std::optional<int> dias);

// The text as one argument of a unit file's command line, read back unchanged
// by systemd: quotes and backslashes escaped, "%" and "$" doubled so that no
// specifier or variable expands, control characters as \xNN.
QString citarSystemd(const QString &texto);

}
