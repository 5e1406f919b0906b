#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A sound server of the test's own: PulseAudio with one sink that plays into
// nothing, in a folder of the test, so that a player has a device to write to
// on a machine without sound and never reaches the person's speakers.
// Make it before anything of Qt Multimedia exists (Qt asks for the server
// once); it points PULSE_SERVER at itself, and back, and stops with the object.
class SonidoDePrueba
{
public:
    SonidoDePrueba();
    ~SonidoDePrueba();

    // Empty once the server answers; else why it does not.
    QString error() const { return fallo; }
    // Set when this machine has no PulseAudio to start: the set-up installs
    // none where another sound server is installed (PulseAudio would replace
    // it), and the tests that play sound skip saying so.
    QString motivoParaSaltar() const { return ausente; }

private:
    QByteArray antes;   // PULSE_SERVER before
    QTemporaryDir carpeta;
    QProcess servidor;
    QString fallo;
    QString ausente;
};
