#pragma once

#include <QString>

// The free-space plan shown before confirming: files that may be deleted from
// the iPhone, files that stay, and the bytes that would be freed. It remembers
// the iPhone and the photo folder it was computed for, so that a confirmed run
// acts on exactly those.
struct PlanLiberar
{
    qint64 archivos = 0;
    qint64 sinCopiar = 0;
    qint64 bytes = 0;
    QString udid;
    QString carpetaFotos;
    QString nombre;   // the iPhone's name, for the question

    bool operator==(const PlanLiberar &) const = default;
};
