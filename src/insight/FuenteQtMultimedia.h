#pragma once

#include "insight/FuenteVideo.h"

#include <QMediaFormat>
#include <QPointer>

class QCamera;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoSink;

// The desktop's video inputs through Qt Multimedia: one camera, one capture
// session, a video sink whose frames become pictures, and a recorder made for
// each movie. Built on the GUI thread; every object it makes lives on the
// worker it has been moved to.
class FuenteQtMultimedia : public FuenteVideo
{
    Q_OBJECT
public:
    FuenteQtMultimedia();
    ~FuenteQtMultimedia() override;

    QList<EntradaVideo> entradas() override;
    std::optional<QString> montar(const EntradaVideo &entrada) override;
    void parar() override;
    std::optional<QString> grabar(const QString &ruta) override;
    void pararGrabacion() override;
    QString extension() override;
    void cerrar() override;

    // MPEG-4, with H.264 when the back-end can encode it (else the video codec
    // it picks); what the back-end offers when it cannot write MPEG-4 at all.
    // QuickTime is not asked for: some back-ends give it a suffix of their own
    // and write the movie beside the name it was given.
    static QMediaFormat formatoDeGrabacion();

private:
    void prepararSesion();
    void quitarGrabador();

    QMediaCaptureSession *sesion = nullptr;
    QVideoSink *sumidero = nullptr;
    QCamera *camara = nullptr;
    QMediaRecorder *grabador = nullptr;
    bool cerrando = false;
};
