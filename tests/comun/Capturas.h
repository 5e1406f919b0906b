#pragma once

#include <QString>

// Where a test keeps the pictures it takes of its windows: a temporary folder
// of that test run's own, made with the first picture. It goes when the run
// passes; when a test fails (or the run dies) it stays, and a failing run says
// where. With BREZAL_CAPTURAS set the pictures go to that folder and stay.
namespace Capturas {

QString carpeta();
// The path of the picture `nombre` (a file name, no folder) in that folder.
QString ruta(const QString &nombre);

}
