#include "platform/Vision.h"

#include "core/SegundoPlano.h"
#include "platform/Entorno.h"
#include "platform/Modulos.h"

#include <QMutex>
#include <QThreadPool>

namespace {

// With the module missing from the install: nothing is seen, and the
// analysis says the models are missing rather than failing photo by photo.
class VisionAusente : public Vision
{
public:
    Clasificado clasificar(ImagenAnalizada) override { return {}; }
    QList<QRectF> caras(const QImage &) override { return {}; }
    std::optional<Huella> huella(const QImage &, const QRect &) override { return std::nullopt; }
    std::optional<float> distancia(const Huella &, const Huella &) override { return std::nullopt; }
    QStringList leerTexto(const QImage &) override { return {}; }
    bool hayModelos() const override { return false; }
};

std::shared_ptr<Vision> local()
{
    using Crear = Vision *(*)(const QString &);
    QString error;
    auto crear = reinterpret_cast<Crear>(Modulos::funcion(QStringLiteral("vision"), "brezal_crear_vision", &error));
    if (!crear) {
        qWarning("Sin el módulo de visión: %s", qPrintable(error));
        return std::make_shared<VisionAusente>();
    }
    // Its long steps stand aside for the window as the program's own workers
    // do: the module cannot link to the program, so it is handed the call.
    using Ceder = void (*)(void (*)());
    if (auto ceder = reinterpret_cast<Ceder>(Modulos::funcion(QStringLiteral("vision"), "brezal_vision_ceder")))
        ceder(&SegundoPlano::cederALaVentana);
    return std::shared_ptr<Vision>(crear(Entorno::recursos() + QStringLiteral("/modelos")));
}

// Held only to read or set `puesta`, never across a load: the window's
// thread takes it.
QMutex cerrojo;
std::shared_ptr<Vision> puesta;
// One load at a time.
QMutex carga;

// Where the local backend is loaded for the window, a pool of its own that
// the application's end waits for. The load runs below the window, at the
// priority of work the person waits for: the loader's lock it holds is one
// the window's thread may take too (a library of its own to open), so not
// at a background thread's, which a busy machine would set aside holding it.
QThreadPool &cargador()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(1);
    return p;
}

}

std::shared_ptr<Vision> Vision::siYaEsta()
{
    QMutexLocker l(&cerrojo);
    return puesta;
}

std::shared_ptr<Vision> Vision::actual()
{
    if (std::shared_ptr<Vision> v = siYaEsta())
        return v;
    QMutexLocker enCarga(&carga);
    if (std::shared_ptr<Vision> v = siYaEsta())
        return v;
    std::shared_ptr<Vision> nueva = local();
    QMutexLocker l(&cerrojo);
    // A backend a test put meanwhile stays.
    if (!puesta)
        puesta = std::move(nueva);
    return puesta;
}

void Vision::cargarYLuego(QObject *dueno, std::function<void()> luego)
{
    SegundoPlano::correr(
        &cargador(), dueno,
        [] {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
            return Vision::actual() != nullptr;
        },
        [luego = std::move(luego)](bool) { luego(); });
}

void Vision::poner(std::shared_ptr<Vision> otra)
{
    QMutexLocker l(&cerrojo);
    puesta = std::move(otra);
}
