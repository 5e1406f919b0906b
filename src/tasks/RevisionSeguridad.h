#pragma once

#include "core/Motor.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

// What the security review found on the iPhone: the configuration profiles,
// how many provisioning profiles it holds and the engine's warnings.
struct RevisionSeguridad
{
    // One configuration profile. Each record made is a new one, even for the
    // same profile, so lists can tell their rows apart.
    class Perfil
    {
    public:
        Perfil(QString nombre, QString organizacion, bool sePuedeQuitar);

        QUuid id() const { return identidad; }
        QString nombre() const { return campoNombre; }   // also what removes it
        QString organizacion() const { return campoOrganizacion; }
        bool sePuedeQuitar() const { return campoSePuedeQuitar; }

    private:
        QUuid identidad;
        QString campoNombre;
        QString campoOrganizacion;
        bool campoSePuedeQuitar;
    };

    QList<Perfil> perfiles;        // in the engine's order
    qint64 provisiones = 0;
    QStringList avisos;            // in the engine's order

    // The review carried by a "seguridad" notice. No profile is ever left
    // out: a member missing or of another type takes its default ("?" for the
    // name, removable). A list of the wrong shape reads as empty.
    static RevisionSeguridad desdeAviso(const Motor::Aviso &aviso);
};

Q_DECLARE_METATYPE(RevisionSeguridad)
