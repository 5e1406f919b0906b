#pragma once

#include "insight/FuenteVideo.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PuenteCaptura;
class QThread;

// The iPhone's screen inside the application: finds the video input that is
// the iPhone, shows its live picture, saves screenshots and records it into a
// folder. Every change of the source runs on one worker thread in the order
// asked; the published fields change on the GUI thread only.
class CapturaPantalla : public QObject
{
    Q_OBJECT
public:
    using Fabrica = std::function<std::unique_ptr<FuenteVideo>()>;

    // With the desktop's video inputs, or whatever source the factory set
    // with ponerFabrica gives.
    explicit CapturaPantalla(QObject *padre = nullptr);
    explicit CapturaPantalla(std::unique_ptr<FuenteVideo> fuente, QObject *padre = nullptr);
    ~CapturaPantalla() override;

    // The source every new session uses; none goes back to the desktop's.
    static void ponerFabrica(Fabrica fabrica);

    // --- Published ------------------------------------------------------------
    // A picture is mounted; false again only after a failed search.
    bool disponible() const { return estaDisponible; }
    // A recording was asked for and has not ended yet.
    bool grabando() const { return estaGrabando; }
    // The search's progress or failure sentence; none once connected.
    const std::optional<QString> &mensaje() const { return frase; }
    bool buscando() const { return estaBuscando; }
    // The last picture received.
    const QImage &fotograma() const { return ultimo; }

    // The input that is the iPhone: the first whose description has the word
    // "iPhone", or the expected device's whole name as a word when it does
    // not call itself a camera. Another camera never is.
    static std::optional<EntradaVideo> elegir(const QList<EntradaVideo> &entradas, const QString &nombreEsperado);
    // `nombre` stands in `descripcion` as a word of its own, case aside.
    static bool nombraA(const QString &descripcion, const QString &nombre);
    // "<base>.<ext>" in the folder, or "<base> (2).<ext>", "(3)"… : the first
    // name no file has, created empty so that nobody else takes it. None when
    // no file can be created there.
    static std::optional<QString> reservarNombre(const QString &carpeta, const QString &base, const QString &extension);

    // --- Operations -----------------------------------------------------------
    void buscarIPhone(const QString &nombreEsperado);
    void parar();
    // Saves the current picture as a PNG in the folder, in the background;
    // `hecho` gets the file, or none when no picture was saved.
    void hacerCaptura(const QString &carpeta, std::function<void(const std::optional<QString> &)> hecho);
    void empezarAGrabar(const QString &carpeta);
    void pararGrabacion();

    static const QString kBuscando;
    static const QString kNoLaVeo;
    static const QString kNoPudeConectar;
    static const QString kNoSePudoGrabar;

Q_SIGNALS:
    void cambiado();
    // A new picture arrived; the page repaints the mirror alone.
    void fotogramaNuevo();
    // Something the person asked for failed; the sentence to show.
    void fallo(const QString &frase);

private:
    void enElHilo(std::function<void()> trabajo);
    void terminoLaBusqueda(bool bien, std::optional<QString> texto);
    void terminoLaGrabacion(const QString &error, const QString &real);
    void ponerGrabando(bool v);

    FuenteVideo *fuente = nullptr;   // lives on `hilo`
    PuenteCaptura *puente = nullptr; // lives on `hilo`, a child of the source
    QThread *hilo = nullptr;
    bool estaDisponible = false;
    bool estaGrabando = false;
    bool estaBuscando = false;
    std::optional<QString> frase;
    QImage ultimo;
    QString rutaGrabacion;
};
