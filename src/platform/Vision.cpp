#include "platform/Vision.h"

#include "platform/Entorno.h"
#include "platform/Modulos.h"

#include <QMutex>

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
    return std::shared_ptr<Vision>(crear(Entorno::recursos() + QStringLiteral("/modelos")));
}

QMutex cerrojo;
std::shared_ptr<Vision> puesta;

}

std::shared_ptr<Vision> Vision::actual()
{
    QMutexLocker l(&cerrojo);
    if (!puesta)
        puesta = local();
    return puesta;
}

void Vision::poner(std::shared_ptr<Vision> otra)
{
    QMutexLocker l(&cerrojo);
    puesta = std::move(otra);
}
