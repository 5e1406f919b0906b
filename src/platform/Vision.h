#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// One thing the classifier says it sees, with how sure it is (0 to 1).
struct Clasificacion
{
    QString identificador;
    float confianza = 0;
};

// What a classification looks at: the upright thumbnail, and what the file
// says of itself (its full size, whether a camera wrote it).
struct ImagenAnalizada
{
    QImage miniatura;
    QSize tamanoOriginal;
    bool deCamara = false;
};

// What a classification says: the labels, and the lines of text it read to
// find them (none when it read none, as with a face in the picture).
struct Clasificado
{
    QList<Clasificacion> etiquetas;
    QStringList texto;
};

// A face print: numbers whose distance says how alike two faces are.
using Huella = QVector<float>;

// The machine's own vision, all of it offline: classification, faces, face
// prints and text. Every call is synchronous and may run on several worker
// threads at once; a backend keeps what it needs until soltar().
class Vision
{
public:
    virtual ~Vision() = default;

    // Labels in the classifier's order; confidences are its own. The picture
    // is handed over: a backend lets it go as soon as it has what it needs,
    // before it waits for an engine, so the caller moves its own copy in.
    virtual Clasificado clasificar(ImagenAnalizada imagen) = 0;
    // Face boxes normalised to 0..1 of the image, origin at the bottom-left
    // corner, in the detector's order.
    virtual QList<QRectF> caras(const QImage &miniatura) = 0;
    // The print of the face that lies at `cara` (pixels, top-left origin)
    // inside `recorte`; nothing when it cannot be made.
    virtual std::optional<Huella> huella(const QImage &recorte, const QRect &cara) = 0;
    // Smaller is more alike; nothing when the two cannot be compared.
    virtual std::optional<float> distancia(const Huella &a, const Huella &b) = 0;
    // The lines of text read, in reading order.
    virtual QStringList leerTexto(const QImage &miniatura) = 0;
    // Whether face prints can be made at all (their model files are there).
    virtual bool hayModelos() const { return true; }
    // What the backend keeps between calls (models, engines) may go: an
    // analysis has ended. The next call makes it again.
    virtual void soltar() {}
    // How many models and engines it has made so far. Making one reads
    // pages of its libraries that no later call reads again (an archive
    // reader, a matrix decomposition): a caller that sees the count rise can
    // let them go.
    virtual int cargas() const { return 0; }

    // The backend in use: the local one unless a test put its own first.
    // Loading the local one maps some ninety libraries, a tenth of a second
    // and more: never on the window's thread, which asks siYaEsta() instead.
    static std::shared_ptr<Vision> actual();
    // The backend when it is in use already; none while the local one is
    // still to be loaded. Never loads it, nor waits for a load.
    static std::shared_ptr<Vision> siYaEsta();
    // Loads the backend off the window's thread, then calls `luego` there,
    // unless `dueno` has gone by then.
    static void cargarYLuego(QObject *dueno, std::function<void()> luego);
    // None goes back to the local backend.
    static void poner(std::shared_ptr<Vision> otra);
};
