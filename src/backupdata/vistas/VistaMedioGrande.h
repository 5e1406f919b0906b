#pragma once

#include "backupdata/MedioArchivo.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QMediaPlayer;
class Reproductor;

// The large view of one media file, for a sheet. A heading with the file's
// name and buttons to show it in its folder, save a copy elsewhere and close;
// below, the picture fitted to the space on black (decoded off the GUI
// thread, HEIC too), a player for video and audio that waits for the person
// to press play and says why when it cannot, or "No se puede previsualizar".
// It keeps nothing else of its caller.
class VistaMedioGrande : public QWidget
{
    Q_OBJECT
public:
    VistaMedioGrande(const MedioArchivo &medio, std::function<void()> alCerrar, QWidget *padre = nullptr);
    ~VistaMedioGrande() override;

    // The picture is being decoded, or the first player's module loaded.
    bool cargando() const { return esperando; }
    bool sePuedeVer() const { return !imagen.isNull(); }
    // The player of a video or audio file; none for anything else.
    QMediaPlayer *reproductor() const;
    // Why the video or audio cannot be played (or plays without sound); empty
    // when nothing is wrong or nothing is to be played.
    QString problemaDeReproduccion() const;
    // The last copy's failure, shown under the heading until the next one.
    QString fallo() const;
    // Players of closed views not yet gone: one with sound outlives its view
    // for a moment (window thread only).
    static int reproductoresSinSoltar();

    // Asks where to save a copy; the copy never replaces what is there.
    void guardar();

Q_SIGNALS:
    void cambiado();

protected:
    void resizeEvent(QResizeEvent *evento) override;

private:
    QWidget *cabecera(std::function<void()> alCerrar);
    // The player, or in its place why there is none (`errorAlCargar`: why
    // the media module could not be loaded).
    void ponerReproductor(const QString &errorAlCargar);
    // The picture, or the sentence that stands for it.
    void ponerVista();
    void ajustar();

    MedioArchivo medio;
    QImage imagen;
    bool esperando = false;
    QLabel *vista = nullptr;
    QWidget *espera = nullptr;   // where the player goes, while its module loads
    QLabel *aviso = nullptr;
    Reproductor *jugador = nullptr;
    QString sinReproductor;   // why there is no player, when the media module is missing
};
