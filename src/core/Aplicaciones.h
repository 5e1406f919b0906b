#pragma once

#include "core/AppIPhone.h"

#include <QList>
#include <QString>

#include <optional>

// The user's apps on the iPhone through the pymobiledevice3 tool: listing
// them and removing one. Every call blocks on the tool: background threads only.
namespace Aplicaciones {

constexpr double kSegundosLista = 120;
constexpr double kSegundosListaConTamanos = 300;
constexpr double kSegundosDesinstalar = 120;

// The apps, sorted; an empty list leaves the reason in ultimoMotivo() (none
// when the iPhone simply has no app of its own).
QList<AppIPhone> leer(const QString &udid, bool conTamanos);

// Why the last leer() gave no apps; shared by the whole process.
std::optional<QString> ultimoMotivo();
void ponerUltimoMotivo(const std::optional<QString> &motivo);

// None when the app is gone: the tool ended by itself, with status 0, and
// said nothing of an error. Otherwise the sentence to show.
std::optional<QString> desinstalar(const QString &udid, const QString &identificador,
                                   double segundos = kSegundosDesinstalar);

// A bundle identifier as it may reach the tool's command line.
bool identificadorValido(const QString &identificador);

}
